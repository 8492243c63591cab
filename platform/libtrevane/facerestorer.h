#pragma once

#include <opencv2/core.hpp>

#include <vector>

/// Restores faces in a CV_32FC3 RGB image in 0..1: fine detail and local contrast are
/// raised inside a feathered ellipse around each face box. Local (support within
/// supportRadius()), so regions of an image agree with the whole. Any thread.
class FaceRestorer {
public:
    /// origin: image coordinates of rgb's top-left pixel; faces: boxes in image coordinates.
    static void apply(cv::Mat &rgb, cv::Point origin, const std::vector<cv::Rect> &faces, double strength);
    /// Weight of the feathered region of one face at an image point, 0..1.
    static float weight(const cv::Rect &face, float x, float y);
    static int supportRadius();
};
