#pragma once

#include "imageanalysis.h"
#include "processingsettings.h"

#include <opencv2/core.hpp>

#include <QString>

#include <functional>
#include <vector>

/// Applies the enabled categories to a region of an image: noise removal (RAW, then
/// Denoise), sharpening, face recovery, then resampling for Enhance. The region is processed
/// in tiles, each with a margin wider than every stage's reach, so that any split of an image
/// into regions gives the same pixels as the whole. Works on 8-, 16-bit and float samples
/// with 1 to 3 colour channels and an optional alpha plane, and returns the same depth and
/// channel layout. Any thread; it keeps no state.
class EnginePipeline {
public:
    /// What the pipeline knows of the whole image.
    struct Context {
        double noiseSigma = 0;
        ImageAnalysis::Motion motion;
        std::vector<cv::Rect> faces;
        cv::Mat subjectMask; // feathered, CV_32F at the image's size; empty when none
    };
    struct Output {
        cv::Mat colour;
        cv::Mat alpha;
        double scale = 1;
        cv::Rect outputRect;
    };
    enum class Result { Done, Canceled, Failed };
    /// Called after each tile with the fraction done; returning false stops the work.
    using Progress = std::function<bool(double)>;

    static Result process(const cv::Mat &colour, const cv::Mat &alpha, const cv::Rect &region,
                          const ProcessingSettings &settings, const Context &context, Output &out,
                          QString &error, const Progress &progress = Progress(), int tileSize = 1024);
    /// Colour samples of any supported depth and channel count as CV_32FC3 RGB in 0..1.
    static cv::Mat toRgb(const cv::Mat &colour);
    /// The context margin each tile is processed with.
    static int margin(const ProcessingSettings &settings, double scale);
    /// Maximum motion-blur length that the "motionblur" fraction 1 stands for.
    static constexpr double kMaxMotionPx = 20.0;
};
