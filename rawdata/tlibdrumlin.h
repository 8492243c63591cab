#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <libraw/libraw_types.h>

class TMetadata;

/// A fixed-size copy of the parts of one LibRaw decode that the raw pipeline and the DNG
/// writer need after the decoder is gone, together with the choice of level set (a linear
/// DNG uses its DNG levels). Immutable after construction; copies may be read on any thread.
class TLibdrumlin {
public:
    using Matrix4x3 = std::array<std::array<float, 3>, 4>;
    using Matrix3x4 = std::array<std::array<float, 4>, 3>;

    /// With null data only the valid flag is set (to false) and the metadata is not read.
    TLibdrumlin(const libraw_data_t *data, const TMetadata &metadata);

    bool isValid() const { return m_valid; }
    bool isLinearDng() const { return m_dngVersion != 0 && m_linearPhotometric; }
    /// True when all three are positive and finite and they are not all exactly 1.
    bool validWhiteBalance(float r, float g, float b) const;
    /// The as-shot neutral (red, green, blue) for a DNG's AsShotNeutral tag: the camera's white
    /// balance, else LibRaw's daylight balance for the camera; never a zero.
    std::array<float, 3> neutral() const;
    /// False when the file holds no usable white balance of the camera's, so that neutral()
    /// is the daylight balance or none.
    bool cameraWhiteBalanceKnown() const { return cameraNeutral().has_value(); }

    const std::array<uint32_t, 4> &channelBlack() const { return m_channelBlack; }
    uint32_t black() const { return m_black; }
    uint32_t whiteLevel() const { return m_whiteLevel; }
    const std::array<float, 4> &cameraMultipliers() const { return m_cameraMultipliers; }
    /// The multipliers the picture is balanced with: the camera's, else (when the file holds
    /// no usable balance of the camera's) LibRaw's daylight ones for the camera, in the order
    /// of colorLetters(). neutral() is theirs.
    std::array<float, 4> whiteBalanceMultipliers() const;
    const Matrix4x3 &cameraFromXyz() const { return m_cameraFromXyz; }
    const Matrix3x4 &cameraToSrgb() const { return m_cameraToSrgb; }
    uint16_t firstIlluminant() const { return m_firstIlluminant; }
    const Matrix4x3 &firstColorMatrix() const { return m_firstColorMatrix; }
    const Matrix3x4 &firstForwardMatrix() const { return m_firstForwardMatrix; }
    uint16_t secondIlluminant() const { return m_secondIlluminant; }
    const Matrix4x3 &secondColorMatrix() const { return m_secondColorMatrix; }
    const Matrix3x4 &secondForwardMatrix() const { return m_secondForwardMatrix; }
    const std::array<float, 4> &analogBalance() const { return m_analogBalance; }
    uint32_t dngVersion() const { return m_dngVersion; }
    bool linearPhotometric() const { return m_linearPhotometric; }
    uint32_t filters() const { return m_filters; }
    /// The colour letters, NUL-terminated ("RGBG" for most cameras).
    const std::array<char, 5> &colorLetters() const { return m_colorLetters; }
    const std::array<std::array<char, 6>, 6> &xtrans() const { return m_xtrans; }

private:
    /// The neutral of the camera's multipliers, else of a linear DNG's analog balance.
    std::optional<std::array<float, 3>> cameraNeutral() const;
    bool daylightUsable() const;

    std::array<uint32_t, 4> m_channelBlack{};
    uint32_t m_black = 0;
    uint32_t m_whiteLevel = 0;
    std::array<float, 4> m_cameraMultipliers{};
    std::array<float, 4> m_daylightMultipliers{};
    Matrix4x3 m_cameraFromXyz{};
    Matrix3x4 m_cameraToSrgb{};
    uint16_t m_firstIlluminant = 0;
    Matrix4x3 m_firstColorMatrix{};
    Matrix3x4 m_firstForwardMatrix{};
    uint16_t m_secondIlluminant = 0;
    Matrix4x3 m_secondColorMatrix{};
    Matrix3x4 m_secondForwardMatrix{};
    std::array<float, 4> m_analogBalance{};
    uint32_t m_dngVersion = 0;
    bool m_linearPhotometric = false;
    uint32_t m_filters = 0;
    std::array<char, 5> m_colorLetters{};
    std::array<std::array<char, 6>, 6> m_xtrans{};
    bool m_valid = false;
};
