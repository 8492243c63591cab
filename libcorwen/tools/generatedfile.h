#pragma once

#include <QByteArray>
#include <QString>

/// Output of the build-time tools.
namespace GeneratedFile {

/// Writes bytes to path atomically: the file holds them all, or what it held before. False
/// when it fails.
bool write(const QString &path, const QByteArray &bytes);

/// Writes bytes to path atomically unless the file holds them already, so that an unchanged
/// output keeps its time stamp and what depends on it is not rebuilt. False when it fails.
bool writeIfChanged(const QString &path, const QByteArray &bytes);

} // namespace GeneratedFile
