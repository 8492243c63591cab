#pragma once

#include <opencv2/core.hpp>

/// Sharpening of a CV_32FC3 RGB image in 0..1, on the luminance only so that colours do not
/// fringe. Both forms are local (support within supportRadius()) and spare noise: detail
/// below a threshold derived from the image's noise level is not amplified. Any thread.
class Sharpener {
public:
    /// Radius-and-amount unsharp mask: amount grows the radius and the gain; clarity adds
    /// local contrast at a coarse scale.
    static void unsharpMask(cv::Mat &rgb, double amount, double clarity, double noiseSigma,
                            const cv::Mat &weight = cv::Mat());
    /// Deconvolution of a linear motion blur of lengthPx pixels along angleDeg (0 is
    /// horizontal, counter-clockwise), through a truncated Wiener inverse filter; strength
    /// sets how far the inverse is trusted.
    static void deblurMotion(cv::Mat &rgb, double lengthPx, double angleDeg, double strength, double clarity,
                             double noiseSigma, const cv::Mat &weight = cv::Mat());
    /// The Wiener inverse kernel used by deblurMotion (odd size, sums to 1).
    static cv::Mat motionInverseKernel(double lengthPx, double angleDeg, double noiseToSignal);
    /// Normalised line kernel of a linear motion blur.
    static cv::Mat motionKernel(double lengthPx, double angleDeg, int size);
    static int supportRadius();
};
