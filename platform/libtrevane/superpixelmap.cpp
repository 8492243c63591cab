/*
 * Computes superpixels on a working-size Lab copy of the image, renumbers their labels without
 * gaps, and enlarges the label map to full size. The rows of that map are then split into stripes
 * that collect label boxes in parallel, and the stripe boxes are merged into one box per label.
 * Entry i of the bounds belongs to label i, so the renumbering has to come before the boxes.
 */
#include "superpixelmap.h"

#include "imageanalysis.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kWorkSide = 1024;
constexpr double kTinyRegionFraction = 0.012;
constexpr int kIterations = 5;

// Corners are inclusive. An empty box starts inverted, so the first pixel sets all four sides,
// merging an empty box changes nothing, and x1 below 0 marks a label without pixels.
struct Box {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const Box &o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

/// Per stripe of rows, the bounding box of every label.
class ParallelBounds : public cv::ParallelLoopBody {
public:
    ParallelBounds(const cv::Mat &labels, std::vector<std::vector<Box>> &boxes, int stripes) :
        m_labels(labels), m_boxes(boxes), m_stripes(stripes) {}
    void operator()(const cv::Range &range) const override {
        for (int s = range.start; s < range.end; ++s) {
            // Stripes write to separate vectors, so no lock is needed.
            std::vector<Box> &box = m_boxes[size_t(s)];
            // Ten rows in four stripes start at 0, 2, 5 and 7, so no row is skipped or counted
            // twice.
            const int y0 = m_labels.rows * s / m_stripes;
            const int y1 = m_labels.rows * (s + 1) / m_stripes;
            for (int y = y0; y < y1; ++y) {
                const auto *l = m_labels.ptr<quint16>(y);
                for (int x = 0; x < m_labels.cols; ++x)
                    box[l[x]].add(x, y);
            }
        }
    }

private:
    const cv::Mat &m_labels;
    std::vector<std::vector<Box>> &m_boxes;
    int m_stripes;
};

} // namespace

SuperpixelMap::Result SuperpixelMap::compute(const cv::Mat &rgb, cv::Size fullSize, double brushSize) {
    Result result;
    if (rgb.empty())
        return result;
    const cv::Mat small = ImageAnalysis::shrunk(rgb, kWorkSide);
    cv::Mat lab;
    cv::cvtColor(small, lab, cv::COLOR_RGB2Lab);
    const double size = std::clamp(brushSize, 0.05, 4.0);
    const double diagonal = std::hypot(small.cols, small.rows);
    // Keeps the number of regions to about half of kMaxLabels: 1024 x 768 pixels give a side of 7,
    // which replaces the 4 that brush size 4 would ask for.
    const int minRegion = int(std::ceil(std::sqrt(double(small.total()) / (kMaxLabels / 2))));
    const int region = std::max({4, minRegion, int(std::lround(kTinyRegionFraction * diagonal / size))});
    if (std::min(small.cols, small.rows) < 2 * region) {
        // Too small to divide (SLIC needs room for its grid): one superpixel covers all.
        result.labels = cv::Mat::zeros(fullSize, CV_16U);
        result.bounds.append({0, 0, fullSize.width, fullSize.height});
        return result;
    }
    auto slic = cv::ximgproc::createSuperpixelSLIC(lab, cv::ximgproc::SLICO, region);
    slic->iterate(kIterations);
    slic->enforceLabelConnectivity(25);
    cv::Mat raw;
    slic->getLabels(raw);

    // Renumber so that the labels in use are 0..n-1 in order of first appearance.
    std::vector<int> remap(size_t(slic->getNumberOfSuperpixels()) + 1, -1);
    int next = 0;
    cv::Mat compact(raw.size(), CV_16U);
    for (int y = 0; y < raw.rows; ++y) {
        const int *in = raw.ptr<int>(y);
        auto *out = compact.ptr<quint16>(y);
        for (int x = 0; x < raw.cols; ++x) {
            const int l = std::clamp(in[x], 0, int(remap.size()) - 1);
            // Labels beyond the limit share the last number while next goes on counting; count is
            // capped to match.
            if (remap[size_t(l)] < 0)
                remap[size_t(l)] = std::min(next++, kMaxLabels - 1);
            out[x] = quint16(remap[size_t(l)]);
        }
    }
    // Nearest neighbour keeps labels whole; blending 3 and 9 would name an unrelated superpixel.
    cv::resize(compact, result.labels, fullSize, 0, 0, cv::INTER_NEAREST);

    const int count = std::min(next, kMaxLabels);
    const int stripes = std::max(1, std::min(cv::getNumThreads() * 2, result.labels.rows));
    std::vector<std::vector<Box>> boxes(static_cast<size_t>(stripes),
                                        std::vector<Box>(static_cast<size_t>(count)));
    parallelItems(cv::Range(0, stripes), ParallelBounds(result.labels, boxes, stripes));
    for (int i = 0; i < count; ++i) {
        Box b;
        for (const auto &stripe : boxes)
            b.add(stripe[size_t(i)]);
        // A label can lose all its pixels in the resize; its empty entry keeps later indices
        // aligned.
        if (b.x1 < 0)
            result.bounds.append({0, 0, 0, 0});
        else
            result.bounds.append({b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1});
    }
    return result;
}
