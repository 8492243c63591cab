#pragma once

#include <QtGlobal>

/// Numbers of the DNG tags that camera profiles and DNG files carry, shared by the profile
/// reader, the DNG writer and the build-time tools.
namespace DngTags {

constexpr quint16 kUniqueCameraModel = 50708;
constexpr quint16 kColorMatrix1 = 50721;
constexpr quint16 kColorMatrix2 = 50722;
constexpr quint16 kBaselineExposureByIso = 50730;
constexpr quint16 kCalibrationIlluminant1 = 50778;
constexpr quint16 kCalibrationIlluminant2 = 50779;
constexpr quint16 kHueSatMapDims = 50937;
constexpr quint16 kHueSatMapData1 = 50938;
constexpr quint16 kHueSatMapData2 = 50939;
constexpr quint16 kProfileToneCurve = 50940;
constexpr quint16 kForwardMatrix1 = 50964;
constexpr quint16 kForwardMatrix2 = 50965;
constexpr quint16 kLookTableDims = 50981;
constexpr quint16 kLookTableData = 50982;

} // namespace DngTags
