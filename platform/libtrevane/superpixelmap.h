#pragma once

#include <opencv2/core.hpp>

#include <QList>

/// SLIC superpixels of an image for the subject brush: a CV_16U label map at the image's
/// size with labels 0 to n - 1 (n below 32768) and each label's bounding box. A smaller
/// brush size value makes larger superpixels. Deterministic; any thread.
class SuperpixelMap {
public:
    struct Result {
        cv::Mat labels;
        QList<QList<int>> bounds; // [x, y, width, height] per label
    };
    /// rgb: the image, possibly reduced from fullSize (CV_32FC3 in 0..1); the labels have fullSize.
    static Result compute(const cv::Mat &rgb, cv::Size fullSize, double brushSize);
    static constexpr int kMaxLabels = 32767;
};
