#pragma once

#include <QString>

/// Files of an export: the directory entry an output lands in, its temporary sibling and the
/// one-step publication of the finished file. Nothing here runs a shell or follows outside
/// input into a command; paths go through QFile::encodeName.
///
/// Where the file system allows it, a temporary file has no name while its pixels are written,
/// so a process killed meanwhile leaves nothing behind. It gets a name for the metadata copy and
/// the publication. Temporary names are hidden, short (their length does not grow with the
/// output's name, so every name the file system takes can be exported, and tools that write
/// beside them stay within its limit) and carry the process that owns them, so that a later
/// run recognises the leftovers of a process that was killed and removes them.
namespace ExportFile {

/// One temporary output file.
struct Temporary {
    QString writePath; // where writers open it; empty when it could not be created
    QString path;      // its name in the destination's folder; empty while it has none
    int fd = -1;       // the unnamed file, open until it is named or discarded
};

/// True when both paths name one directory entry: the same name in the same folder. Two
/// entries of one file (hard or symbolic links) are different entries: replacing one never
/// changes the other.
bool sameEntry(const QString &a, const QString &b);

/// Creates an empty temporary file in the folder of destination: unnamed where the file system
/// allows it (writers then open it through /proc and must be told the format), else named and
/// ending in the destination's suffix. On failure writePath is empty and error holds the reason.
Temporary createTemporary(const QString &destination, QString *error);

/// Gives an unnamed temporary file its name beside destination, ending in the destination's
/// suffix so that metadata tools pick the format; a named one keeps its name. False with the
/// reason in error when it cannot.
bool giveName(Temporary &temporary, const QString &destination, QString *error);

/// Removes from folder the temporary files (and what tools left beside them) of processes that
/// no longer run; those of running processes stay. Answers how many were removed.
int removeStale(const QString &folder);

/// The k-th numbered form of path: "name.ext" becomes "name-k.ext" ("name-k" without a suffix).
QString numberedPath(const QString &path, int k);

/// Publishes the finished temporary file under destination, replacing what is there in one
/// step: a file keeps its permissions; a symbolic link is replaced by the file, never written
/// through. On failure
/// destination is untouched, error holds the reason and temporary is left for the caller.
bool replace(const QString &temporary, const QString &destination, QString *error);

/// Publishes the finished temporary file under destination without ever replacing anything:
/// when the name is taken the first free numbered form of it is used. Answers the path taken,
/// or an empty text with the reason in error (temporary is then left for the caller).
QString publishNew(const QString &temporary, const QString &destination, QString *error);

/// Removes a temporary file, named or not; logs when it cannot.
void discard(Temporary &temporary);

} // namespace ExportFile
