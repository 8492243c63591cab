#pragma once

#include <QByteArray>

/// Hostile image files made in memory, for tests of what a reader does with them.
namespace CraftedImages {

/// A PNG of a few hundred bytes whose header declares width x height 8-bit RGB pixels and
/// whose compressed data holds only the first rows: a "decompression bomb" for readers
/// that allocate what the header declares.
QByteArray pngDeclaring(quint32 width, quint32 height);

} // namespace CraftedImages
