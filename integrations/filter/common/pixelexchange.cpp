/*
 * Moves one plane at a time between the host's buffers and the 16-bit samples of a channel
 * segment. A transfer sets rectangles and plane numbers in gFilterRecord, calls request() to have
 * the host supply a buffer, and only then copies, because the buffer pointers and strides are read
 * from the record at that point. The sample functions convert on the way. Segment rows lie
 * rowBytes apart, which must be at least twice the column count.
 */
#include "pixelexchange.h"

#include "filterrects.h"
#include "pluginstate.h"

#include <algorithm>
#include <cstring>

namespace filterplugin {

namespace {

// Full scale in the channel is 32767 while a 16-bit host sample reaches 32768, so the top value
// needs mapping in both directions.
constexpr std::uint16_t kMax15 = 0x7FFF;
constexpr std::uint16_t kHostMax16 = 0x8000;

enum class Kind { plane, mask };

// Goes through memcpy because a byte pointer carries no alignment guarantee; the bytes keep their
// native order.
std::uint16_t load16(const unsigned char *p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store16(unsigned char *p, std::uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}

/// The depth of the current document; throws for a mode the transfers do not handle.
int documentBits() {
    const int bits = sampleBits(gFilterRecord->imageMode);
    if (bits == 0)
        throw UnsupportedModeError();
    return bits;
}

/// Asks for the request already set up in the filter record, with the padding and
/// sampling every request carries.
bool request() {
    FilterRecord &r = *gFilterRecord;
    if (r.supportsPadding) {
        r.inputPadding = -3;
        r.outputPadding = -3;
    }
    if (r.samplingSupport)
        r.inputRate = 0x10000;
    return r.advanceState() == noErr;
}

void setPlanes(std::int16_t inPlane, std::int16_t outPlane) {
    gFilterRecord->inLoPlane = gFilterRecord->inHiPlane = inPlane;
    gFilterRecord->outLoPlane = gFilterRecord->outHiPlane = outPlane;
}

/// Bytes from one column of a host buffer to the next: hosts that interleave planes say so,
/// older ones leave it 0 for samples side by side.
std::size_t columnStep(std::int32_t columnBytes, int bits) {
    // With 0 the step is the sample size, 2 for 16 bits; three interleaved 8-bit planes would give
    // 3.
    return columnBytes > 0 ? std::size_t(columnBytes) : std::size_t(bits / 8);
}

/// Copies the delivered input buffer (rows x columns) into the segment, starting at
/// segment row firstRow.
void copyIn(Kind kind, std::int64_t rows, std::int64_t columns, unsigned char *segment, std::int32_t rowBytes,
            std::int64_t firstRow) {
    // Looked up before the segment test, so an unsupported mode throws even when there is nothing
    // to copy.
    const int bits = documentBits();
    if (!segment)
        return;
    const auto *in = static_cast<const unsigned char *>(gFilterRecord->inData);
    const std::size_t step = columnStep(gFilterRecord->inColumnBytes, bits);
    for (std::int64_t y = 0; y < rows; ++y) {
        const unsigned char *src = in + y * gFilterRecord->inRowBytes;
        unsigned char *dst = segment + (firstRow + y) * rowBytes;
        for (std::int64_t x = 0; x < columns; ++x) {
            const unsigned char *s = src + std::size_t(x) * step;
            std::uint16_t v;
            if (bits == 8)
                v = readSample8(*s);
            else
                v = kind == Kind::mask ? readMask16(load16(s)) : readSample16(load16(s));
            store16(dst + 2 * x, v);
        }
    }
}

void copyOut(Kind kind, std::int64_t rows, std::int64_t columns, const unsigned char *segment,
             std::int32_t rowBytes) {
    const int bits = documentBits();
    if (!segment)
        return;
    auto *out = static_cast<unsigned char *>(gFilterRecord->outData);
    const std::size_t step = columnStep(gFilterRecord->outColumnBytes, bits);
    for (std::int64_t y = 0; y < rows; ++y) {
        const unsigned char *src = segment + y * rowBytes;
        unsigned char *dst = out + y * gFilterRecord->outRowBytes;
        for (std::int64_t x = 0; x < columns; ++x) {
            const std::uint16_t v = load16(src + 2 * x);
            unsigned char *d = dst + std::size_t(x) * step;
            if (bits == 8)
                *d = writeSample8(v);
            else
                store16(d, kind == Kind::mask ? writeMask16(v) : writeSample16(v));
        }
    }
}

bool readRect(Kind kind, std::int16_t plane, const VRect32 &rect, unsigned char *segment,
              std::int32_t rowBytes) {
    SetInRect(rect);
    // Empty output and mask rectangles make this a request for input alone.
    SetOutRect(kEmptyRect);
    SetMaskRect(kEmptyRect);
    if (kind == Kind::mask)
        setPlanes(plane, 0);
    else
        gFilterRecord->inLoPlane = gFilterRecord->inHiPlane = plane;
    if (!request())
        return false;
    copyIn(kind, rectHeight(rect), rectWidth(rect), segment, rowBytes, 0);
    return true;
}

bool writeRect(Kind kind, std::int16_t plane, const VRect32 &rect, const unsigned char *segment,
               std::int32_t rowBytes) {
    SetInRect(kEmptyRect);
    SetOutRect(rect);
    SetMaskRect(kEmptyRect);
    setPlanes(0, plane);
    // The buffer is requested first and filled afterwards, since outData is read only once the
    // request has succeeded.
    if (!request())
        return false;
    copyOut(kind, rectHeight(rect), rectWidth(rect), segment, rowBytes);
    return true;
}

} // namespace

int sampleBits(std::int16_t imageMode) {
    switch (imageMode) {
    case plugInModeBitmap:
    case plugInModeGrayScale:
    case plugInModeRGBColor:
        return 8;
    case plugInModeGray16:
    case plugInModeRGB48:
        return 16;
    default:
        return 0;
    }
}

bool isGrayScale(std::int16_t imageMode) {
    return imageMode == plugInModeGrayScale || imageMode == plugInModeGray16;
}

// 255 becomes 32640, not 32767; writeSample8 shifts back by 7 and returns 255, so 8-bit samples
// survive the round trip unchanged.
std::uint16_t readSample8(std::uint8_t s) {
    return std::uint16_t(s << 7);
}

std::uint16_t readSample16(std::uint16_t s) {
    return std::min(s, kMax15);
}

// Clears the lowest bit below full scale, so 0x1235 is read as 0x1234, while 0x7FFF and above give
// 0x7FFF.
std::uint16_t readMask16(std::uint16_t s) {
    return s >= kMax15 ? kMax15 : std::uint16_t(s & ~1u);
}

// Values above 0x8000 are out of range and give 0, not white. 0x8000 itself shifts to 256 and is
// capped at 255.
std::uint8_t writeSample8(std::uint16_t v) {
    if (v > kHostMax16)
        return 0;
    return std::uint8_t(std::min(v >> 7, 255));
}

// Reverses readSample16 at the top: 0x7FFF goes back as 0x8000. A document sample of 0x7FFF
// therefore also returns as 0x8000, while lower ones come back unchanged.
std::uint16_t writeSample16(std::uint16_t v) {
    if (v > kHostMax16)
        return 0;
    return v == kMax15 ? kHostMax16 : v;
}

// Passes the value through, so unlike in writeSample16 a full 0x7FFF stays 0x7FFF.
std::uint16_t writeMask16(std::uint16_t v) {
    return v;
}

bool getPlane(std::int16_t plane, unsigned char *segment, std::int32_t rowBytes) {
    return readRect(Kind::plane, plane, GetFilterRect(), segment, rowBytes);
}

bool getPlaneByTiles(std::int16_t plane, unsigned char *segment, std::int32_t rowBytes) {
    const VRect32 filter = GetFilterRect();
    const std::int32_t width = std::int32_t(rectWidth(filter));
    const std::int64_t height = rectHeight(filter);
    // Makes one request per row and copies it to segment row y, so a request never spans more than
    // one row. After a failure the rows already copied remain in the segment.
    for (std::int32_t y = 0; y < height; ++y) {
        SetInRect(VRect32{y, 0, y + 1, width});
        gFilterRecord->inLoPlane = gFilterRecord->inHiPlane = plane;
        if (!request())
            return false;
        copyIn(Kind::plane, 1, width, segment, rowBytes, y);
    }
    return true;
}

bool getMaskPlane(std::int16_t plane, const VRect32 &rect, unsigned char *segment, std::int32_t rowBytes) {
    return readRect(Kind::mask, plane, rect, segment, rowBytes);
}

bool savePlane(std::int16_t plane, const unsigned char *segment, std::int32_t rowBytes) {
    return writeRect(Kind::plane, plane, GetFilterRect(), segment, rowBytes);
}

bool saveMaskPlane(std::int16_t plane, const VRect32 &rect, const unsigned char *segment,
                   std::int32_t rowBytes) {
    return writeRect(Kind::mask, plane, rect, segment, rowBytes);
}

bool savePlanarData(const unsigned char *plane0, const unsigned char *plane1, const unsigned char *plane2,
                    std::int32_t rowBytes) {
    // A failure ends the chain, but planes already written are not taken back.
    return savePlane(0, plane0, rowBytes) && savePlane(1, plane1, rowBytes) && savePlane(2, plane2, rowBytes);
}

} // namespace filterplugin
