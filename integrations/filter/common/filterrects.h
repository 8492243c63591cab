#pragma once

#include "hosttypes.h"

#include <cstdint>

namespace filterplugin {

/// Rectangles of the current filter record, in 32-bit coordinates when the host offers a
/// big-document record (the plug-in declares 32-bit use on every call), else in the record's
/// 16-bit fields.
VRect32 GetFilterRect();
void SetInRect(const VRect32 &rect);
void SetOutRect(const VRect32 &rect);
void SetMaskRect(const VRect32 &rect);
/// The document's whole size (h = width, v = height).
VPoint32 GetWholeSize();
/// True when the filter rectangle is narrower or shorter than the whole document.
bool isPartialImage();
/// Input, output and mask rectangles all empty.
void clearRects();

constexpr VRect32 kEmptyRect{0, 0, 0, 0};

inline std::int64_t rectWidth(const VRect32 &r) {
    return std::int64_t(r.right) - r.left;
}
inline std::int64_t rectHeight(const VRect32 &r) {
    return std::int64_t(r.bottom) - r.top;
}

} // namespace filterplugin
