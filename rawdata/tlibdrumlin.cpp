/*
 * Copies the needed LibRaw values into arrays of its own, then works out a white balance from them
 * on request. The constructor picks the DNG or the ordinary levels from two flags it has just
 * stored. Later queries share one fallback order: camera multipliers, analog balance, exact unity,
 * then daylight multipliers. The neutral and the multipliers both go through cameraNeutral() and
 * daylightUsable(), so they agree on when daylight takes over.
 */
#include "tlibdrumlin.h"

#include <QDebug>

#include <tmetadata.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kLinearRawPhotometric = 34892;
/// Beyond this ratio between channels a balance is no camera's, and readers of the neutral
/// would divide by a value that a rational rounds to zero.
constexpr float kMaxChannelRatio = 100.0f;

// Both bounds are inclusive. Multipliers 2, 1, 1.6 give the neutral 0.5, 1, 0.625 and pass; a red
// multiplier of 200 against a green of 1 gives 0.005 and fails.
bool plausible(const std::array<float, 3> &neutral) {
    return std::all_of(neutral.begin(), neutral.end(), [](float v) {
        return std::isfinite(v) && v >= 1.0f / kMaxChannelRatio && v <= kMaxChannelRatio;
    });
}

// The dimensions and the element type are deduced from both arguments, so a LibRaw matrix of
// another shape fails to compile instead of being read out of bounds.
template <typename T, size_t Rows, size_t Cols>
void copyMatrix(std::array<std::array<T, Cols>, Rows> &to, const T (&from)[Rows][Cols]) {
    for (size_t r = 0; r < Rows; ++r)
        std::copy(std::begin(from[r]), std::end(from[r]), to[r].begin());
}

bool linearPhotometricFrom(const TMetadata &metadata) {
    const QString key = QStringLiteral("EXIF:PhotometricInterpretation");
    if (!metadata.hasKey(key)) {
        qWarning() << "Missing Photometric Interpretation in metadata. Defaulting to false for Linear RAW.";
        return false;
    }
    return metadata.getKey(key).toInt() == kLinearRawPhotometric;
}

} // namespace

TLibdrumlin::TLibdrumlin(const libraw_data_t *data, const TMetadata &metadata) {
    if (!data)
        return;
    const libraw_colordata_t &color = data->color;
    m_dngVersion = data->idata.dng_version;
    m_linearPhotometric = linearPhotometricFrom(metadata);
    // isLinearDng() reads m_dngVersion and m_linearPhotometric, so both must be set first. The
    // analog balance is copied in this branch alone and stays zero for other files, which makes
    // cameraNeutral() skip it.
    if (isLinearDng()) {
        std::copy_n(color.dng_levels.dng_cblack, 4, m_channelBlack.begin());
        m_black = color.dng_levels.dng_black;
        m_whiteLevel = color.dng_levels.dng_whitelevel[0];
        std::copy_n(color.dng_levels.analogbalance, 4, m_analogBalance.begin());
    } else {
        std::copy_n(color.cblack, 4, m_channelBlack.begin());
        m_black = color.black;
        m_whiteLevel = color.maximum;
    }
    std::copy_n(color.cam_mul, 4, m_cameraMultipliers.begin());
    std::copy_n(color.pre_mul, 4, m_daylightMultipliers.begin());
    copyMatrix(m_cameraFromXyz, color.cam_xyz);
    copyMatrix(m_cameraToSrgb, color.rgb_cam);
    m_firstIlluminant = color.dng_color[0].illuminant;
    copyMatrix(m_firstColorMatrix, color.dng_color[0].colormatrix);
    copyMatrix(m_firstForwardMatrix, color.dng_color[0].forwardmatrix);
    m_secondIlluminant = color.dng_color[1].illuminant;
    copyMatrix(m_secondColorMatrix, color.dng_color[1].colormatrix);
    copyMatrix(m_secondForwardMatrix, color.dng_color[1].forwardmatrix);
    m_filters = data->idata.filters;
    std::copy_n(data->idata.cdesc, 5, m_colorLetters.begin());
    m_colorLetters[4] = '\0';
    copyMatrix(m_xtrans, data->idata.xtrans);
    m_valid = true;
}

bool TLibdrumlin::validWhiteBalance(float r, float g, float b) const {
    const bool allOne = r == 1.0f && g == 1.0f && b == 1.0f;
    const auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
    return usable(r) && usable(g) && usable(b) && !allOne;
}

std::optional<std::array<float, 3>> TLibdrumlin::cameraNeutral() const {
    const auto &m = m_cameraMultipliers;
    if (validWhiteBalance(m[0], m[1], m[2])) {
        const std::array<float, 3> n{m[1] / m[0], 1.0f, m[1] / m[2]};
        if (plausible(n))
            return n;
    }
    const auto &a = m_analogBalance;
    if (validWhiteBalance(a[0], a[1], a[2])) {
        // Unlike the camera multipliers above, the analog balance is inverted without scaling to
        // green, so green becomes 1 / a[1].
        const std::array<float, 3> n{1.0f / a[0], 1.0f / a[1], 1.0f / a[2]};
        if (plausible(n))
            return n;
    }
    // Unity multipliers are the camera's balance as LibRaw reports it, and its own rendering
    // uses them too.
    if (m[0] == 1.0f && m[1] == 1.0f && m[2] == 1.0f)
        return std::array<float, 3>{1.0f, 1.0f, 1.0f};
    return std::nullopt;
}

bool TLibdrumlin::daylightUsable() const {
    const auto &d = m_daylightMultipliers;
    return validWhiteBalance(d[0], d[1], d[2]) && plausible({d[1] / d[0], 1.0f, d[1] / d[2]});
}

std::array<float, 4> TLibdrumlin::whiteBalanceMultipliers() const {
    // A neutral found through the analog balance also returns the camera multipliers here, and so
    // does having no usable balance at all. They may then hold zeros, which
    // TRawData::parseWhiteBalance() tests for.
    if (cameraNeutral() || !daylightUsable())
        return m_cameraMultipliers;
    // LibRaw leaves the second green of the daylight multipliers at 0.
    const auto &d = m_daylightMultipliers;
    return {d[0], d[1], d[2], d[3] > 0.0f ? d[3] : d[1]};
}

std::array<float, 3> TLibdrumlin::neutral() const {
    if (const auto camera = cameraNeutral())
        return *camera;
    if (daylightUsable()) {
        const auto &d = m_daylightMultipliers;
        return {d[1] / d[0], 1.0f, d[1] / d[2]};
    }
    const auto &m = m_cameraMultipliers;
    const auto &a = m_analogBalance;
    qCritical() << "Invalid cam_mul and analog_balance. Saved DNG may have color cast."
                << "cam_mul" << m[0] << m[1] << m[2] << m[3] << "analogBalance" << a[0] << a[1] << a[2]
                << a[3];
    // Unity makes TRawData::undoWhiteBalance() hand back its input unscaled.
    return {1.0f, 1.0f, 1.0f};
}
