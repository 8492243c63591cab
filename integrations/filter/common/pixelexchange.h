#pragma once

// Moving pixels between the host's document and the plane segments of the channel, with
// the conversions between the document's depth and the channel's 15-bit samples.

#include "hosttypes.h"

#include <cstdint>
#include <stdexcept>

namespace filterplugin {

/// The document's image mode is none that the transfers handle (0, 1, 3, 10, 11).
class UnsupportedModeError : public std::runtime_error {
public:
    UnsupportedModeError() : std::runtime_error("unsupported image mode") {}
};

/// Bits per sample of an image mode: 8 or 16, or 0 when the mode is not supported.
int sampleBits(std::int16_t imageMode);
/// Modes 1 and 10 carry plane 0 only.
bool isGrayScale(std::int16_t imageMode);

// Per-sample conversions: host sample to channel value on the way out, and back.
std::uint16_t readSample8(std::uint8_t s);
std::uint16_t readSample16(std::uint16_t s);
std::uint16_t readMask16(std::uint16_t s);
std::uint8_t writeSample8(std::uint16_t v);
std::uint16_t writeSample16(std::uint16_t v);
std::uint16_t writeMask16(std::uint16_t v);

// The transfers. Each makes its requests of the host through the advance-state procedure
// and returns false at the first one that fails; a null segment plane makes the requests
// and copies nothing. After a request has succeeded, an unsupported image mode throws
// UnsupportedModeError.
bool getPlane(std::int16_t plane, unsigned char *segment, std::int32_t rowBytes);
bool getPlaneByTiles(std::int16_t plane, unsigned char *segment, std::int32_t rowBytes);
bool getMaskPlane(std::int16_t plane, const VRect32 &rect, unsigned char *segment, std::int32_t rowBytes);
bool savePlane(std::int16_t plane, const unsigned char *segment, std::int32_t rowBytes);
bool saveMaskPlane(std::int16_t plane, const VRect32 &rect, const unsigned char *segment,
                   std::int32_t rowBytes);
/// Planes 0, 1 and 2 in that order; false at the first the host does not accept.
bool savePlanarData(const unsigned char *plane0, const unsigned char *plane1, const unsigned char *plane2,
                    std::int32_t rowBytes);

} // namespace filterplugin
