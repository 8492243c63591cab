#pragma once

#include <opencv2/core.hpp>

#include <QString>

#include <vector>

/// Measurements of a whole image that Autopilot and the pipeline share. Inputs are CV_32FC3
/// RGB in 0..1; noise levels are on the 8-bit scale. Deterministic; any thread.
class ImageAnalysis {
public:
    struct Motion {
        double angleDeg = 0; // direction of the blur, 0 horizontal, counter-clockwise
        double lengthPx = 0; // 0 when no motion blur stands out
    };

    /// Robust standard deviation of the noise: a low percentile of block estimates from a
    /// second-difference operator, so texture does not count as noise.
    static double noiseSigma(const cv::Mat &plane);
    /// Noise of luminance and of the colour difference planes.
    static void noiseLevels(const cv::Mat &rgb, double &luma, double &chroma);
    /// The luminance noise of noiseLevels() alone.
    static double lumaNoise(const cv::Mat &rgb);
    /// Width of the defocus-like blur the image carries beyond a sharp photograph's own, as
    /// the standard deviation of a Gaussian in pixels; 0 for a sharp image or one without
    /// edges to measure.
    static double blurWidth(const cv::Mat &rgb);
    /// Direction and length of a linear motion blur from the image's cepstrum; length 0 when
    /// no blur stands out.
    static Motion estimateMotion(const cv::Mat &rgb);
    /// Frontal faces, largest first, in rgb's pixels. Empty with a message when the detector
    /// data cannot be loaded.
    static std::vector<cv::Rect> detectFaces(const cv::Mat &rgb, QString &error);
    /// A centred crop of at most maxSide pixels a side (a view).
    /// m scaled down (area averaging) so that its longer side is at most maxSide; the shorter
    /// side keeps at least one pixel, so that a strip of an image stays an image.
    static cv::Mat shrunk(const cv::Mat &m, int maxSide);
    static cv::Mat centreCrop(const cv::Mat &m, int maxSide);
    /// Directory of OpenCV's detector data.
    static QString cascadeDirectory();
};
