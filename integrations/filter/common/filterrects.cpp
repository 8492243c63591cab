/*
 * Lets the rest of the plug-in work in 32-bit rectangles whichever set of fields the host uses.
 * bigDocument() makes that choice on each call for getters and setters alike, so both work on the
 * same set.
 */
#include "filterrects.h"

#include "pluginstate.h"

namespace filterplugin {

namespace {

// Null means the 16-bit fields apply, even if the host supplies the structure without the flag
// set.
BigDocumentStruct *bigDocument() {
    BigDocumentStruct *big = gFilterRecord->bigDocumentData;
    return big && big->PluginUsing32BitCoordinates ? big : nullptr;
}

// Values must fit 16 bits: 40000 would become -25536. setRect() uses it only for the 16-bit
// fields.
VRect16 narrow(const VRect32 &r) {
    return VRect16{std::int16_t(r.top), std::int16_t(r.left), std::int16_t(r.bottom), std::int16_t(r.right)};
}

void setRect(VRect32 BigDocumentStruct::*wide, VRect16 FilterRecord::*narrowRect, const VRect32 &rect) {
    if (BigDocumentStruct *big = bigDocument())
        big->*wide = rect;
    else
        gFilterRecord->*narrowRect = narrow(rect);
}

} // namespace

VRect32 GetFilterRect() {
    if (const BigDocumentStruct *big = bigDocument())
        return big->filterRect32;
    const VRect16 &r = gFilterRecord->filterRect;
    return VRect32{r.top, r.left, r.bottom, r.right};
}

void SetInRect(const VRect32 &rect) {
    setRect(&BigDocumentStruct::inRect32, &FilterRecord::inRect, rect);
}

void SetOutRect(const VRect32 &rect) {
    setRect(&BigDocumentStruct::outRect32, &FilterRecord::outRect, rect);
}

void SetMaskRect(const VRect32 &rect) {
    setRect(&BigDocumentStruct::maskRect32, &FilterRecord::maskRect, rect);
}

VPoint32 GetWholeSize() {
    if (const BigDocumentStruct *big = bigDocument())
        return big->imageSize32;
    return VPoint32{gFilterRecord->imageSize.v, gFilterRecord->imageSize.h};
}

// One smaller dimension is enough: 800 by 300 of an 800 by 600 image is partial.
bool isPartialImage() {
    const VRect32 filter = GetFilterRect();
    const VPoint32 whole = GetWholeSize();
    return rectWidth(filter) < whole.h || rectHeight(filter) < whole.v;
}

void clearRects() {
    SetInRect(kEmptyRect);
    SetOutRect(kEmptyRect);
    SetMaskRect(kEmptyRect);
}

} // namespace filterplugin
