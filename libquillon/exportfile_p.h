#pragma once

#include <QString>

/// Files of an export: where an output really lands, its temporary sibling and the one-step
/// replacement that publishes it. Nothing here runs a shell or follows outside input into a
/// command; paths go through QFile::encodeName.
namespace ExportFile {

/// True when both paths name one existing file (same device and inode), so that writing
/// one replaces the other; letter case alone never makes two paths one file.
bool sameFile(const QString &a, const QString &b);

/// The file a write to path replaces: the canonical path of an existing file (a symbolic
/// link keeps pointing at the new file), else the absolute path.
QString destinationOf(const QString &path);

/// Creates an empty file with a unique name beside destination, hidden and ending in the
/// destination's suffix so that writers and metadata tools pick the same format. Answers its
/// path, or an empty text with the reason in error.
QString createSibling(const QString &destination, QString *error);

/// Gives temporary the permissions the destination has (or a new file would get) and renames
/// it over destination in one step. On failure the destination is untouched and error holds
/// the reason; temporary is left for the caller to remove.
bool replace(const QString &temporary, const QString &destination, QString *error);

/// Removes a temporary file; logs when it cannot.
void discard(const QString &temporary);

} // namespace ExportFile
