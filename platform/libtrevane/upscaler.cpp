/*
 * Resamples a region of a float image by building a map of source positions for the output pixels
 * and handing it to cv::remap. When shrinking, resample blurs the source first; when enlarging
 * with detail above 0, it sharpens the result and then limits it against the source through the
 * same maps. The work is done on a padded rectangle that is trimmed at the end. outputRect and
 * supportRadius do the matching geometry for callers.
 */
#include "upscaler.h"

#include "parallelstripes_p.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Wider than the detail blur's reach of about 4 * 0.9 = 3.6 pixels, so reflected borders of the
// padded image don't get into the returned area.
constexpr int kOutputPad = 8;
constexpr double kDetailSigma = 0.9;
constexpr float kOvershoot = 0.02f;

class ParallelCoordinateMaps : public cv::ParallelLoopBody {
public:
    ParallelCoordinateMaps(cv::Mat mapX, cv::Mat mapY, cv::Point outOrigin, cv::Point srcOrigin, double sx,
                           double sy) :
        m_mapX(mapX),
        m_mapY(mapY), m_outOrigin(outOrigin), m_srcOrigin(srcOrigin), m_sx(sx), m_sy(sy) {}
    void operator()(const cv::Range &rows) const override {
        cv::Mat mapX = m_mapX; // writable headers over the same maps
        cv::Mat mapY = m_mapY;
        for (int r = rows.start; r < rows.end; ++r) {
            auto *mx = mapX.ptr<float>(r);
            auto *my = mapY.ptr<float>(r);
            // Pixel centres lie at half positions: at scale 2, output rows 0 and 1 sample input
            // rows -0.25 and 0.25. Subtracting the source origin turns an image position into a
            // row of the given source.
            const float y = float((r + m_outOrigin.y + 0.5) / m_sy - 0.5 - m_srcOrigin.y);
            for (int x = 0; x < m_mapX.cols; ++x) {
                mx[x] = float((x + m_outOrigin.x + 0.5) / m_sx - 0.5 - m_srcOrigin.x);
                my[x] = y;
            }
        }
    }

private:
    cv::Mat m_mapX;
    cv::Mat m_mapY;
    cv::Point m_outOrigin;
    cv::Point m_srcOrigin;
    double m_sx;
    double m_sy;
};

/// Clamps each output sample to the range of the four input pixels around its position,
/// widened by a small overshoot, after adding the restored detail.
class ParallelLimitToNeighbours : public cv::ParallelLoopBody {
public:
    ParallelLimitToNeighbours(cv::Mat out, const cv::Mat &src, const cv::Mat &mapX, const cv::Mat &mapY) :
        m_out(out), m_src(src), m_mapX(mapX), m_mapY(mapY) {}
    void operator()(const cv::Range &rows) const override {
        const int cn = m_out.channels();
        cv::Mat out = m_out; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *o = out.ptr<float>(r);
            const auto *mx = m_mapX.ptr<float>(r);
            const auto *my = m_mapY.ptr<float>(r);
            for (int x = 0; x < m_out.cols; ++x) {
                // Padding and edge pixels can map outside the source, so position -0.25 floors to
                // -1 and is clamped to 0. The second neighbour then stops at the last column or
                // row.
                const int x0 = std::clamp(int(std::floor(mx[x])), 0, m_src.cols - 1);
                const int y0 = std::clamp(int(std::floor(my[x])), 0, m_src.rows - 1);
                const int x1 = std::min(x0 + 1, m_src.cols - 1);
                const int y1 = std::min(y0 + 1, m_src.rows - 1);
                const float *a = m_src.ptr<float>(y0);
                const float *b = m_src.ptr<float>(y1);
                for (int c = 0; c < cn; ++c) {
                    const float v00 = a[x0 * cn + c], v01 = a[x1 * cn + c], v10 = b[x0 * cn + c],
                                v11 = b[x1 * cn + c];
                    // Neighbours between 0.2 and 0.6 allow results from 0.18 to 0.62.
                    const float lo = std::min(std::min(v00, v01), std::min(v10, v11)) - kOvershoot;
                    const float hi = std::max(std::max(v00, v01), std::max(v10, v11)) + kOvershoot;
                    float &v = o[size_t(x) * cn + c];
                    v = std::clamp(v, lo, hi);
                }
            }
        }
    }

private:
    cv::Mat m_out;
    // Held by reference, so the source and both maps must outlive this loop body.
    const cv::Mat &m_src;
    const cv::Mat &m_mapX;
    const cv::Mat &m_mapY;
};

} // namespace

// Rounds the edges rather than the size, so adjacent inputs share an output edge: at scale 1.5,
// columns 0-3 and 3-6 give 0-5 and 5-9, where rounding each width would give 5 twice. A rectangle
// that rounds to nothing still gets one pixel.
cv::Rect Upscaler::outputRect(const cv::Rect &input, double scaleX, double scaleY) {
    const int x0 = int(std::lround(input.x * scaleX));
    const int y0 = int(std::lround(input.y * scaleY));
    const int x1 = int(std::lround((input.x + input.width) * scaleX));
    const int y1 = int(std::lround((input.y + input.height) * scaleY));
    return cv::Rect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
}

int Upscaler::supportRadius(double scale) {
    // Division by the scale turns output pixels into input pixels: scale 0.5 gives 6 + ceil(10.7 /
    // 0.5) = 28. The cap at 1 keeps the margin at 17 for all enlargements. The scale must be above
    // 0.
    return 6 + int(std::ceil((kOutputPad + 3 * kDetailSigma) / std::min(scale, 1.0)));
}

cv::Mat Upscaler::resample(const cv::Mat &src, cv::Point srcOrigin, const cv::Rect &outRect, double scaleX,
                           double scaleY, double detail) {
    cv::Mat source = src;
    const double minScale = std::min(scaleX, scaleY);
    if (minScale < 1) {
        // Shrinking: remove what the coarser grid cannot hold before sampling it.
        const double sigma = 0.5 * std::sqrt(1.0 / (minScale * minScale) - 1.0);
        // Sigma falls to 0 as the scale nears 1; at scale 0.5 it is about 0.87, which makes the
        // stripe radius 4 + 1 = 5. The radius has to cover the kernel, or stripe borders would
        // show.
        parallelStripes(src, source, int(std::ceil(4 * sigma)) + 1, [&](const cv::Mat &in, cv::Mat &o) {
            cv::GaussianBlur(in, o, cv::Size(), sigma, sigma, cv::BORDER_REFLECT_101);
        });
    }
    const int pad = detail > 0 ? kOutputPad : 0;
    const cv::Rect padded(outRect.x - pad, outRect.y - pad, outRect.width + 2 * pad,
                          outRect.height + 2 * pad);
    cv::Mat mapX(padded.size(), CV_32F);
    cv::Mat mapY(padded.size(), CV_32F);
    parallelLoop(cv::Range(0, padded.height),
                 ParallelCoordinateMaps(mapX, mapY, padded.tl(), srcOrigin, scaleX, scaleY));
    cv::Mat out;
    // The smaller scale decides, so Lanczos and detail need both axes above 1. At exactly 1 on
    // both axes the positions fall on pixel centres and linear sampling returns the input values.
    const bool enlarging = minScale > 1;
    cv::remap(source, out, mapX, mapY, enlarging ? cv::INTER_LANCZOS4 : cv::INTER_LINEAR,
              cv::BORDER_REFLECT_101);
    if (detail > 0 && enlarging) {
        const int radius = int(std::ceil(4 * kDetailSigma)) + 1;
        // Adds detail times the difference between the image and its blur: a gain of 0.5 gives 1.5
        // * in - 0.5 * soft.
        parallelStripes(out, out, radius, [&](const cv::Mat &in, cv::Mat &o) {
            cv::Mat soft;
            cv::GaussianBlur(in, soft, cv::Size(), kDetailSigma, kDetailSigma, cv::BORDER_REFLECT_101);
            cv::addWeighted(in, 1.0 + detail, soft, -detail, 0.0, o);
        });
        // Comes after sharpening so that one clamp bounds both the Lanczos ringing and the
        // overshoot that sharpening adds.
        parallelLoop(cv::Range(0, out.rows), ParallelLimitToNeighbours(out, source, mapX, mapY));
    }
    // The clone gives the caller a compact image that doesn't keep the padded buffer alive.
    return out(cv::Rect(pad, pad, outRect.width, outRect.height)).clone();
}
