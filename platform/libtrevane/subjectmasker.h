#pragma once

#include <opencv2/core.hpp>

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

/// The subject mask of an image: spectral-residual saliency seeds a GrabCut segmentation
/// (faces seed it for portraits), strokes of superpixels are added or taken away, and the
/// edge is feathered. Masks are CV_32F in 0..1 at the image's size. Deterministic; any thread.
class SubjectMasker {
public:
    /// labelsFor(brushSize) gives the superpixel labels (CV_16U, image size) that a stroke
    /// made at that brush size refers to.
    using LabelSource = std::function<cv::Mat(double brushSize)>;

    /// rgb: the image, possibly reduced from fullSize; faces in full-size pixels; model:
    /// "Subject", "Portrait", "Landscape" or "none"; sensitivity 0..1. The mask has fullSize.
    static cv::Mat detect(const cv::Mat &rgb, cv::Size fullSize, const QString &model, double sensitivity,
                          const std::vector<cv::Rect> &faces);
    /// Applies strokes ({"mode", "brushSize", "indices"} maps) to mask in place.
    static void applyStrokes(cv::Mat &mask, const QVariantList &strokes, const LabelSource &labelsFor);
    /// Gaussian feathering; feathering 0..1 of 2 % of the image diagonal.
    static cv::Mat feather(const cv::Mat &mask, double feathering);
    /// Fraction of the image that the mask covers (values of one half or more).
    static double coverage(const cv::Mat &mask);
    /// The smallest rectangle holding every covered pixel (values of one half or more); empty
    /// when none is.
    static cv::Rect boundingBox(const cv::Mat &mask);
};
