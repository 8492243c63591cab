#pragma once

#include <opencv2/core.hpp>

/// Resampling to another scale with global pixel geometry: output pixel X samples input
/// position (X + 0.5) / scale - 0.5, so regions resampled apart join without seams. Lanczos
/// interpolation limited to the range of the nearest input pixels (no ringing across edges),
/// then detail restoration at output resolution. Any thread.
class Upscaler {
public:
    /// src: CV_32F image (any channels) whose top-left pixel is image point srcOrigin;
    /// outRect: output pixels to produce, in output-image coordinates; detail: 0..1 gain of
    /// the detail restoration, 0 for plain resampling (used for alpha).
    static cv::Mat resample(const cv::Mat &src, cv::Point srcOrigin, const cv::Rect &outRect, double scaleX,
                            double scaleY, double detail);
    /// The output rectangle of an input rectangle at the given scales.
    static cv::Rect outputRect(const cv::Rect &input, double scaleX, double scaleY);
    static int supportRadius(double scale);
};
