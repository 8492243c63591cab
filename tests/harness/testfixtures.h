#pragma once

#include <QString>

/// Access to the shared real-world fixtures. They are read-only: tests copy them into a
/// directory of their own before anything may write.
namespace TestFixtures {

/// Absolute path of a fixture, given relative to the fixtures folder ("raw/RAW_NIKON_D1.NEF").
QString path(const QString &relative);

/// Copies a fixture into dir (keeping its file name unless newName is given), makes the
/// copy writable and returns its path; empty on failure.
QString copy(const QString &relative, const QString &dir, const QString &newName = QString());

/// Writes a file of one byte at path, making its folders: for tests that need a name taken or
/// a file found, not an image. False on failure.
bool makeFile(const QString &path);

} // namespace TestFixtures
