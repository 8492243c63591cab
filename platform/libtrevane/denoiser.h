#pragma once

#include <opencv2/core.hpp>

/// Edge-preserving noise removal of a CV_32FC3 RGB image in 0..1: non-local means on the
/// luminance and a luminance-guided filter on the two colour-difference planes, so that
/// luminance and colour noise are treated apart. Local: output pixels depend only on input
/// pixels within supportRadius(). Any thread.
class Denoiser {
public:
    /// noiseSigma: the image's noise level on the 8-bit scale; strength, detail: 0..1;
    /// modelGain: 1 for the normal models, larger for the strong ones.
    static void apply(cv::Mat &rgb, double noiseSigma, double strength, double detail, double modelGain);
    static int supportRadius();
};
