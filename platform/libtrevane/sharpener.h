#pragma once

#include <opencv2/core.hpp>

/// Sharpening of a CV_32FC3 RGB image in 0..1, on the luminance only so that colours do not
/// fringe. Every form is local (support within supportRadius()) and spares noise: detail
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
    /// Returns false when there was nothing to remove (too short a blur, no strength).
    static bool deblurMotion(cv::Mat &rgb, double lengthPx, double angleDeg, double strength, double clarity,
                             double noiseSigma, const cv::Mat &weight = cv::Mat());
    /// Restoration of a defocus-like (Gaussian) blur of standard deviation sigmaPx: a
    /// regularised inverse filter whose smoothing grows with the noise, the result held within
    /// the range its neighbourhood had before (softly, so no halo grows at edges). strength
    /// 0.5 applies the restoration as computed, 1 twice as much.
    static void restoreDefocus(cv::Mat &rgb, double sigmaPx, double strength, double clarity,
                               double noiseSigma, const cv::Mat &weight = cv::Mat());
    /// The Wiener inverse kernel used by deblurMotion (odd size, sums to 1).
    static cv::Mat motionInverseKernel(double lengthPx, double angleDeg, double noiseToSignal);
    /// Normalised line kernel of a linear motion blur.
    static cv::Mat motionKernel(double lengthPx, double angleDeg, int size);
    /// Reach of unsharpMask, and of deblurMotion followed by restoreDefocus.
    static int supportRadius(bool motion);
    /// Widest defocus blur (Gaussian standard deviation) that restoreDefocus removes; the
    /// restoring model's "lensblur" fraction 1 stands for it.
    static constexpr double kMaxDefocusPx = 4.0;
};
