#pragma once

#include <opencv2/core.hpp>

#include <parallelloop.h>

#include <algorithm>
#include <functional>
#include <vector>

/// Runs a local filter over horizontal stripes in parallel. Each stripe is filtered with
/// `radius` extra rows of context on both sides (clipped at the image), so the result equals
/// filtering the whole image at once when radius covers the filter's support.
/// filter(in, out) must write an out of in's size and type.
inline void parallelStripes(const cv::Mat &src, cv::Mat &dst, int radius,
                            const std::function<void(const cv::Mat &, cv::Mat &)> &filter) {
    cv::Mat result(src.size(), src.type());
    // Every stripe filters its context again: one stripe a thread, and each at least eight
    // times its context high, keeps that work small.
    const int stripes = std::max(1, std::min(cv::getNumThreads(), src.rows / std::max(16, 8 * radius)));
    parallelIndices(0, stripes, [&](int s) {
        const int y0 = src.rows * s / stripes;
        const int y1 = src.rows * (s + 1) / stripes;
        const int a = std::max(0, y0 - radius);
        const int b = std::min(src.rows, y1 + radius);
        cv::Mat out;
        filter(src.rowRange(a, b), out);
        out.rowRange(y0 - a, y1 - a).copyTo(result.rowRange(y0, y1));
    });
    dst = result;
}

/// Runs a filter over blocks of a grid fixed in image coordinates, in parallel. src's top-left
/// pixel is the image point origin. Every block is filtered with `radius` pixels of context,
/// so filters whose result depends on where their running sums start (box filters in
/// floating point) give the same pixels whichever region of the image src holds.
inline void parallelGridBlocks(const cv::Mat &src, cv::Mat &dst, cv::Point origin, int block, int radius,
                               const std::function<void(const cv::Mat &, cv::Mat &)> &filter) {
    cv::Mat result(src.size(), src.type());
    const cv::Rect local(origin, src.size());
    const int bx0 = int(std::floor(double(origin.x) / block));
    const int by0 = int(std::floor(double(origin.y) / block));
    const int bx1 = int(std::floor(double(origin.x + src.cols - 1) / block));
    const int by1 = int(std::floor(double(origin.y + src.rows - 1) / block));
    const int columns = bx1 - bx0 + 1;
    const int count = columns * (by1 - by0 + 1);
    parallelIndices(0, count, [&](int i) {
        const cv::Rect cell((bx0 + i % columns) * block, (by0 + i / columns) * block, block, block);
        const cv::Rect target = cell & local;
        const cv::Rect context =
            cv::Rect(cell.x - radius, cell.y - radius, cell.width + 2 * radius, cell.height + 2 * radius) &
            local;
        cv::Mat out;
        filter(src(context - origin), out);
        out(target - context.tl()).copyTo(result(target - origin));
    });
    dst = result;
}
