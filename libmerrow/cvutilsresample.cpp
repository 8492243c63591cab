/*
 * Resamples three-channel float images with a cubic filter in two passes, rows first and then
 * columns. For each pass resize has createWeights build one table of taps, which the parallel loop
 * bodies share read-only while each range filters its lines through its own LineFilter. The table
 * and the filter must agree on the half width and on the source position of every output sample.
 * upsample chains resize calls for large factors; the remaining functions compare, measure and
 * write matrices.
 */
#include "cvutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <cmath>

namespace {

/// One line of the resampler: the line's samples with halfWidth copies of the border sample
/// on either side, filtered into count outputs with the shared weight table.
class LineFilter {
public:
    LineFilter(int length, float scale, int halfWidth, const std::vector<float> &weights) :
        m_scale(scale), m_halfWidth(halfWidth), m_weights(weights),
        m_scratch(size_t(length + 2 * halfWidth)) {}

    /// src: `length` samples `srcStride` floats apart; dst: `count` samples `dstStride` apart.
    void run(const float *src, size_t srcStride, float *dst, size_t dstStride, int count) const {
        const int length = int(m_scratch.size()) - 2 * m_halfWidth;
        for (int i = 0; i < length; ++i)
            m_scratch[size_t(m_halfWidth + i)] = cv::Vec3f(src + size_t(i) * srcStride);
        // Repeating the border samples lets the filter window run past both ends without a bounds
        // test per tap.
        std::fill(m_scratch.begin(), m_scratch.begin() + m_halfWidth, m_scratch[size_t(m_halfWidth)]);
        std::fill(m_scratch.end() - m_halfWidth, m_scratch.end(),
                  m_scratch[size_t(m_halfWidth + length - 1)]);

        const size_t taps = size_t(2 * m_halfWidth + 1);
        for (int j = 0; j < count; ++j) {
            // Must match the centre used in createWeights. Scratch is shifted by halfWidth, so
            // starting at index c covers source samples c - halfWidth to c + halfWidth: with scale
            // 2, halfWidth 2 and j = 3, c is 1 and the five taps read sources -1 to 3. The clamp
            // keeps the window inside the scratch buffer when float rounding lands on length.
            const int c = std::min(int(float(j) / m_scale), length - 1);
            const float *w = m_weights.data() + size_t(j) * taps;
            const cv::Vec3f *s = m_scratch.data() + c;
            cv::Vec3f sum(0.f, 0.f, 0.f);
            for (size_t t = 0; t < taps; ++t)
                sum += s[t] * w[t];
            float *out = dst + size_t(j) * dstStride;
            out[0] = sum[0];
            out[1] = sum[1];
            out[2] = sum[2];
        }
    }

private:
    float m_scale;
    int m_halfWidth;
    const std::vector<float> &m_weights;
    mutable std::vector<cv::Vec3f> m_scratch; // one per parallel range
};

/// Filters each source row into the destination row of the same index.
class ParallelInterpRow32FC3 : public cv::ParallelLoopBody {
public:
    ParallelInterpRow32FC3(const cv::Mat &src, cv::Mat &dst, float scale, int halfWidth,
                           const std::vector<float> &weights) :
        m_src(src),
        m_dst(dst), m_scale(scale), m_halfWidth(halfWidth), m_weights(weights) {}

    void operator()(const cv::Range &rows) const override {
        // Built per range, not per loop, because run overwrites the scratch buffer and ranges may
        // execute at the same time.
        const LineFilter filter(m_src.cols, m_scale, m_halfWidth, m_weights);
        for (int y = rows.start; y < rows.end; ++y)
            filter.run(m_src.ptr<float>(y), 3, m_dst.ptr<float>(y), 3, m_dst.cols);
    }

private:
    const cv::Mat &m_src;
    cv::Mat &m_dst;
    float m_scale;
    int m_halfWidth;
    const std::vector<float> &m_weights;
};

/// Filters each source column into the destination column of the same index.
class ParallelInterpCols32FC3 : public cv::ParallelLoopBody {
public:
    ParallelInterpCols32FC3(const cv::Mat &src, cv::Mat &dst, float scale, int halfWidth,
                            const std::vector<float> &weights) :
        m_src(src),
        m_dst(dst), m_scale(scale), m_halfWidth(halfWidth), m_weights(weights) {}

    void operator()(const cv::Range &cols) const override {
        const LineFilter filter(m_src.rows, m_scale, m_halfWidth, m_weights);
        // Strides count floats, not bytes, and come from step so that padded rows work. An
        // unpadded image 100 pixels wide has a stride of 300, and column x starts 3 * x floats
        // into the first row.
        const size_t srcStride = m_src.step[0] / sizeof(float);
        const size_t dstStride = m_dst.step[0] / sizeof(float);
        for (int x = cols.start; x < cols.end; ++x)
            filter.run(m_src.ptr<float>(0) + 3 * size_t(x), srcStride, m_dst.ptr<float>(0) + 3 * size_t(x),
                       dstStride, m_dst.rows);
    }

private:
    const cv::Mat &m_src;
    cv::Mat &m_dst;
    float m_scale;
    int m_halfWidth;
    const std::vector<float> &m_weights;
};

// Rounds up, so 101 samples at 0.5 give 51. A cap shortens the output without changing the scale:
// samples keep their source positions, and what lies beyond the cap at the right or bottom is cut
// off.
int outputLength(int length, double factor, int cap) {
    const int n = int(std::ceil(length * factor));
    return (cap > 0 && n > cap) ? cap : n;
}

} // namespace

// Two cubic pieces that meet at distance 1 with the value B / 6 and fall to 0 at distance 2. With
// B = C = 1/3 the centre gives 0.889 and each neighbour 0.056, which add up to 1.
float MitchellNetravali(float x, float B, float C) {
    const float d = std::fabs(x);
    if (d < 1.f)
        return ((12.f - 9.f * B - 6.f * C) * d * d * d + (-18.f + 12.f * B + 6.f * C) * d * d +
                (6.f - 2.f * B)) /
               6.f;
    if (d < 2.f)
        return ((-B - 6.f * C) * d * d * d + (6.f * B + 30.f * C) * d * d + (-12.f * B - 48.f * C) * d +
                (8.f * B + 24.f * C)) /
               6.f;
    return 0.f;
}

std::vector<float> createWeights(int count, float B, float C, float scale, int &halfWidth) {
    // When shrinking, the kernel is widened to cover all source samples that fall into one output
    // sample. Scale 0.5 gives support 0.5, halfWidth 4 and 9 taps; any scale from 1 up gives
    // halfWidth 2 and 5 taps.
    const float support = std::min(1.f, scale);
    halfWidth = int(std::ceil(2.f / support));
    const int taps = 2 * halfWidth + 1;
    std::vector<float> weights(size_t(std::max(count, 0)) * size_t(taps));
    for (int i = 0; i < count; ++i) {
        const float s = float(i) / scale;
        const int c = int(s);
        float *w = weights.data() + size_t(i) * size_t(taps);
        float sum = 0.f;
        for (int k = -halfWidth; k <= halfWidth; ++k) {
            w[k + halfWidth] = MitchellNetravali((float(k + c) - s) * support, B, C);
            sum += w[k + halfWidth];
        }
        // Makes the taps of each output sum to 1, so flat areas keep their value. A widened kernel
        // needs this most: at scale 0.5 the raw sum is about 2.
        for (int t = 0; t < taps; ++t)
            w[t] /= sum;
    }
    return weights;
}

namespace CvUtils {

cv::Mat resize(const cv::Mat &src, double fx, double fy, int maxHeight, int maxWidth, float B, float C) {
    if (fy < 0.000001)
        fy = fx;
    if (src.type() != CV_32FC3 || src.empty() || fx <= 0 || fy <= 0) {
        qWarning() << "Resampling needs a non-empty three-channel float image and positive factors";
        return cv::Mat();
    }
    const int width = outputLength(src.cols, fx, maxWidth);
    const int height = outputLength(src.rows, fy, maxHeight);

    int halfWidth = 0;
    const std::vector<float> rowWeights = createWeights(width, B, C, float(fx), halfWidth);
    cv::Mat rows(src.rows, width, CV_32FC3);
    parallelLoop(cv::Range(0, src.rows), ParallelInterpRow32FC3(src, rows, float(fx), halfWidth, rowWeights));

    // The column pass reads the already widened or narrowed rows, so it has its own table, and
    // halfWidth is overwritten to go with it.
    const std::vector<float> colWeights = createWeights(height, B, C, float(fy), halfWidth);
    cv::Mat result(height, width, CV_32FC3);
    parallelLoop(cv::Range(0, width),
                 ParallelInterpCols32FC3(rows, result, float(fy), halfWidth, colWeights));
    return result;
}

cv::Mat upsample(const cv::Mat &src, float factor, int maxHeight, int maxWidth, float maxStep) {
    long steps = 1;
    double step = factor;
    if (factor > maxStep) {
        // Factor 3 with maxStep 2 gives log 3 / log 2 = 1.58, rounded to 2 steps of 1.732.
        // Rounding down can exceed maxStep: 2.5 gives 1.32, hence one step of 2.5. A maxStep
        // between 0 and 1 with a factor above 1 yields no positive count, and src comes back
        // unscaled and uncapped.
        steps = std::lround(std::log(factor) / std::log(maxStep));
        if (steps <= 0)
            return src;
        step = std::pow(double(factor), 1.0 / double(steps));
    }
    constexpr float kBC = 0.33333f;
    cv::Mat image = src;
    for (long i = 0; i < steps; ++i) {
        // Each step rounds its size up, so the errors add up: width 101 tripled in two steps goes
        // 175, then 304 instead of 303. A cap on the last step trims the excess.
        const bool last = i == steps - 1;
        image = resize(image, step, step, last ? maxHeight : 0, last ? maxWidth : 0, kBC, kBC);
    }
    return image;
}

double similarity(const cv::Mat &a, const cv::Mat &b) {
    const int pixels = a.rows * a.cols;
    // Both matrices need the same size and channels. If a exceeds b by 1 in each of 10 x 10
    // single-channel pixels, the distance is 10 and the result 1 - 10 / 100 = 0.9.
    return 1.0 - cv::norm(a - b, cv::NORM_L2) / double(pixels);
}

std::int64_t memoryUsage(const cv::Mat &m) {
    // step includes row padding, and for a view into a larger matrix it is the parent's row
    // length.
    return std::int64_t(m.rows) * std::int64_t(m.step[0]);
}

void imwrite(const QString &path, const cv::Mat &m, int code, float alpha, float beta, float scale) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix != QLatin1String("bmp")) {
        qCritical() << "Attempting to write an image format that is not supported:" << suffix;
        return;
    }
    cv::Mat scaled, eightBit, ordered;
    // Scaling comes before the 8-bit conversion so that interpolation works on the source
    // precision; convertTo then rounds and clamps to 0..255.
    cv::resize(m, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR);
    scaled.convertTo(eightBit, CV_MAKETYPE(CV_8U, scaled.channels()), alpha, beta);
    cv::cvtColor(eightBit, ordered, code);
    cv::imwrite(QFile::encodeName(path).toStdString(), ordered);
}

} // namespace CvUtils
