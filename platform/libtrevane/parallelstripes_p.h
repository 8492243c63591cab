#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <functional>

/// Runs a local filter over horizontal stripes in parallel. Each stripe is filtered with
/// `radius` extra rows of context on both sides (clipped at the image), so the result equals
/// filtering the whole image at once when radius covers the filter's support.
/// filter(in, out) must write an out of in's size and type.
inline void parallelStripes(const cv::Mat &src, cv::Mat &dst, int radius,
                            const std::function<void(const cv::Mat &, cv::Mat &)> &filter) {
    cv::Mat result(src.size(), src.type());
    const int stripes = std::max(1, std::min(cv::getNumThreads() * 2, src.rows / std::max(16, radius)));
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range &range) {
        for (int s = range.start; s < range.end; ++s) {
            const int y0 = src.rows * s / stripes;
            const int y1 = src.rows * (s + 1) / stripes;
            const int a = std::max(0, y0 - radius);
            const int b = std::min(src.rows, y1 + radius);
            cv::Mat out;
            filter(src.rowRange(a, b), out);
            out.rowRange(y0 - a, y1 - a).copyTo(result.rowRange(y0, y1));
        }
    });
    dst = result;
}
