#pragma once

#include <QString>

#include <opencv2/core.hpp>

/// Soft versions of sharp photographs and the plain unsharp mask to measure restoring against,
/// shared by the engine's tests and its benchmark. RGB 8-bit images.
namespace SoftPhotograph {

/// A Gaussian blur of kernel size `size` (OpenCV's sigma for that size), or for a negative size
/// a horizontal motion blur of that length; mirrored at the borders.
cv::Mat blurred(const cv::Mat &sharp, int size);

/// ImageMagick's unsharp mask "-unsharp 0x1.2+1.0+0" of an image, computed by Debian's convert
/// through files in workDir. Empty when the program fails.
cv::Mat unsharpMasked(const cv::Mat &rgb, const QString &workDir);

} // namespace SoftPhotograph
