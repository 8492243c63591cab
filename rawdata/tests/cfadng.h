#pragma once

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

#include <vector>

/// Synthetic colour-filter-array DNG files for tests, written with libtiff.
namespace CfaDng {

struct Spec {
    QString pattern = QStringLiteral("RGGB"); ///< colours of positions 0 to 3
    double black = 512;
    double white = 16383;
    std::vector<double> asShotNeutral{1.0, 1.0, 1.0};
    /// XYZ to camera; the default (inverse of sRGB's primaries) makes camera RGB equal sRGB.
    std::vector<double> colorMatrix{3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                                    0.0415560, 0.0556434,  -0.2040259, 1.0572252};
    int orientation = 1;
    QByteArray make = "Velmora";
    QByteArray model = "Synthetic CFA";
    /// DefaultCropOrigin and DefaultCropSize; none when empty.
    std::vector<double> cropOrigin;
    std::vector<double> cropSize;
    /// Without CFARepeatPatternDim the file is no 2x2 colour-filter DNG to the raw pipeline.
    bool repeatPatternDim = true;
};

/// Writes mosaic (CV_16UC1) as a CFA DNG; false with the reason in error.
bool write(const QString &path, const cv::Mat &mosaic, const Spec &spec, QString *error = nullptr);

/// A mosaic of the given size whose cells hold one flat colour: the sample of each position
/// is the raw value of that position's colour in rgb (red, green, blue raw values).
cv::Mat flatMosaic(int width, int height, const QString &pattern, cv::Vec3w rgb);

} // namespace CfaDng
