#pragma once

#include <QString>
#include <QVariantMap>

/// The reference reading of a file's metadata, to check ours against.
namespace ExifToolReference {

/// The metadata map of path as Debian's exiftool program reports it: keys "Group:Tag"
/// (family-0 groups), numbers unconverted. Empty when the program does not finish or
/// reports nothing.
QVariantMap metadata(const QString &path);

/// Every tag of path, duplicates included, keyed by family-1 groups ("IFD1:ThumbnailImage",
/// "XMP-tiff:ImageWidth") as "exiftool -a -G1" reports them, numbers unconverted.
QVariantMap groupedMetadata(const QString &path);

} // namespace ExifToolReference
