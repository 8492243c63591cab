#pragma once

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

/// Conversions between OpenCV matrices and QImage, depth changes with range scaling, colour
/// and alpha planes, and a separable resampler. Pure functions on their arguments: safe on
/// any thread as long as the matrices and images passed are not changed concurrently.
namespace CvUtils {

/// Four-float-per-pixel image (Format_RGBA32FPx4) of a CV_32FC3 colour plus a CV_32FC1 alpha,
/// sharing the merged matrix's pixels. An alpha of another size is resized in place to the
/// colour's size; without alpha the fourth channel is opaque.
QImage matToQImage(const cv::Mat &colour, cv::Mat &alpha);
/// Wraps mat's pixels as a QImage of the given format without copying; the image keeps the
/// matrix's pixels alive. The caller gives a matrix whose layout matches the format.
QImage matToQImage(const cv::Mat &mat, QImage::Format format);
/// Splits a four-float-per-pixel image into new colour (three channels) and alpha matrices;
/// false for a null image.
bool qimageToMat(QImage &image, cv::Mat &colour, cv::Mat &alpha);
/// A CV_32FC4 header over the image's pixels, valid while the image's buffer lives and is
/// not detached; empty for a null image.
cv::Mat qimageToMat(QImage &image);

void splitRgbAlpha(const cv::Mat &src, cv::Mat &colour, cv::Mat &alpha);
cv::Mat mergeRgbAlpha(const cv::Mat &colour, const cv::Mat &alpha);

namespace impl {
float getConversionFactor(int depth);
} // namespace impl

/// True when the brightness channel of an RGB image carries more than four times the edge
/// energy of its two colour channels together.
bool isLumaNoise(const cv::Mat &mat);
/// New matrix of the given depth (channel bits of depth are ignored), same channels, values
/// scaled from the old depth's full scale to the new one's.
cv::Mat convert(const cv::Mat &mat, int depth);

/// CV_32FC3 image resampled by fx horizontally and fy (fx when fy is 0) vertically with the
/// Mitchell-Netravali cubic (B, C); a positive maxWidth or maxHeight caps the output size.
/// Other sources and non-positive factors give an empty matrix.
cv::Mat resize(const cv::Mat &src, double fx, double fy, int maxHeight, int maxWidth, float B, float C);
/// Enlarges a CV_32FC3 image by factor in equal steps of about maxStep at most; the caps
/// apply to the last step.
cv::Mat upsample(const cv::Mat &src, float factor, int maxHeight, int maxWidth, float maxStep);
/// 1 - L2 distance of a and b / (a's rows x columns).
double similarity(const cv::Mat &a, const cv::Mat &b);
/// Bytes the matrix's rows take.
std::int64_t memoryUsage(const cv::Mat &m);
/// Writes m as an 8-bit bitmap: scaled by scale, value x alpha + beta, colour order by code.
/// Only ".bmp" paths are written.
void imwrite(const QString &path, const cv::Mat &m, int code, float alpha, float beta, float scale);

} // namespace CvUtils

/// Normalised Mitchell-Netravali taps, (2 x halfWidth + 1) per output sample, for count
/// output samples at the given scale; output i is centred on source position i / scale.
std::vector<float> createWeights(int count, float B, float C, float scale, int &halfWidth);
/// The Mitchell-Netravali cubic at distance x.
float MitchellNetravali(float x, float B, float C);
