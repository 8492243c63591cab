#pragma once

#include <QByteArray>

/// Hostile image files made in memory, for tests of what a reader does with them.
namespace CraftedImages {

/// A PNG of a few hundred bytes whose header declares width x height 8-bit RGB pixels and
/// whose compressed data holds only the first rows: a "decompression bomb" for readers
/// that allocate what the header declares.
QByteArray pngDeclaring(quint32 width, quint32 height);

/// The JPEG file jpeg with the size in its frame header replaced by width x height, so that
/// its few compressed bytes claim a huge image. Empty when jpeg has no frame header.
QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height);

} // namespace CraftedImages
