#include "tlibdrumlin.h"

#include <QDebug>

#include <tmetadata.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLinearRawPhotometric = 34892;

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
    return r != 0.0f && g != 0.0f && b != 0.0f && !allOne;
}

std::array<float, 3> TLibdrumlin::neutral() const {
    const auto &m = m_cameraMultipliers;
    if (validWhiteBalance(m[0], m[1], m[2]))
        return {m[1] / m[0], 1.0f, m[1] / m[2]};
    const auto &a = m_analogBalance;
    if (validWhiteBalance(a[0], a[1], a[2]))
        return {1.0f / a[0], 1.0f / a[1], 1.0f / a[2]};
    qCritical() << "Invalid cam_mul and analog_balance. Saved DNG may have color cast."
                << "cam_mul" << m[0] << m[1] << m[2] << m[3] << "analogBalance" << a[0] << a[1] << a[2]
                << a[3];
    return {1.0f, 1.0f, 1.0f};
}
