#pragma once

// Basic types of the host's plug-in interface, as the image editor defines them for the
// plug-ins it loads.

#include <cstddef>
#include <cstdint>

using OSErr = std::int16_t;
using SPErr = std::int32_t;
using HostFixed = std::int32_t; // 16.16 fixed point
using HostBoolean = std::uint8_t;

constexpr OSErr noErr = 0;
constexpr OSErr userCanceledErr = -128;
constexpr OSErr memFullErr = -108;
constexpr OSErr nilHandleErr = -30100;
constexpr SPErr kSPNoError = 0;

/// A four-character code such as '8BIM', most significant character first.
constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

/// A movable block of memory owned by the host; plug-ins reach it only through the
/// handle procedures.
struct HostHandleRecord;
using HostHandle = HostHandleRecord *;

struct VRect16 {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

struct VRect32 {
    std::int32_t top;
    std::int32_t left;
    std::int32_t bottom;
    std::int32_t right;
};

struct VPoint16 {
    std::int16_t v;
    std::int16_t h;
};

struct VPoint32 {
    std::int32_t v;
    std::int32_t h;
};
