#include "denoiser.h"

#include "parallelstripes_p.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kTemplateWindow = 5;
constexpr int kSearchWindow = 7;
constexpr int kMaxChromaRadius = 8;
constexpr int kChromaBlock = 128;

/// Y += (denoised8 - noisy8) / 255 on the first plane of a YCrCb image: the 8-bit filter's
/// correction added to the full-precision luminance, so deeper images keep their precision
/// where the filter changes nothing.
class ParallelAddCorrection : public cv::ParallelLoopBody {
public:
    ParallelAddCorrection(cv::Mat ycc, const cv::Mat &noisy, const cv::Mat &denoised) :
        m_y(ycc), m_noisy(noisy), m_denoised(denoised) {}
    void operator()(const cv::Range &rows) const override {
        cv::Mat ycc = m_y; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *p = ycc.ptr<cv::Vec3f>(r);
            const auto *n = m_noisy.ptr<uchar>(r);
            const auto *d = m_denoised.ptr<uchar>(r);
            for (int x = 0; x < ycc.cols; ++x)
                p[x][0] += (float(d[x]) - float(n[x])) * (1.0f / 255.0f);
        }
    }

private:
    cv::Mat m_y;
    const cv::Mat &m_noisy;
    const cv::Mat &m_denoised;
};

} // namespace

int Denoiser::supportRadius() {
    return kTemplateWindow / 2 + kSearchWindow / 2 + 2 * kMaxChromaRadius + 2;
}

void Denoiser::apply(cv::Mat &rgb, cv::Point origin, double noiseSigma, double strength, double detail,
                     double modelGain) {
    const double h = noiseSigma * (0.5 + strength) * modelGain * (1.0 - 0.3 * detail);
    if (h < 0.3 || rgb.empty())
        return;
    // Colour conversions work pixel by pixel: converted in row chunks, they give the same
    // values.
    cv::Mat ycc(rgb.size(), rgb.type());
    parallelRows(rgb.rows, [&](int a, int b) {
        cv::Mat dst = ycc.rowRange(a, b);
        cv::cvtColor(rgb.rowRange(a, b), dst, cv::COLOR_RGB2YCrCb);
    });

    // The 8-bit luminance comes from OpenCV's integer conversion, which gives the same value
    // for a pixel wherever it sits in a row; the floating-point one may differ in the last
    // bit, enough to round differently.
    cv::Mat y8(rgb.size(), CV_8U);
    parallelRows(rgb.rows, [&](int a, int b) {
        cv::Mat rgb8;
        rgb.rowRange(a, b).convertTo(rgb8, CV_8U, 255.0);
        cv::Mat ycc8;
        cv::cvtColor(rgb8, ycc8, cv::COLOR_RGB2YCrCb);
        cv::Mat dst = y8.rowRange(a, b);
        cv::extractChannel(ycc8, dst, 0);
    });
    // The filter's integer arithmetic gives the same pixels in stripes as over the whole plane,
    // given the reach of its windows as context.
    cv::Mat denoised8;
    parallelStripes(y8, denoised8, kTemplateWindow / 2 + kSearchWindow / 2 + 1,
                    [&](const cv::Mat &in, cv::Mat &out) {
                        cv::fastNlMeansDenoising(in, out, float(h), kTemplateWindow, kSearchWindow);
                    });
    parallelLoop(cv::Range(0, rgb.rows), ParallelAddCorrection(ycc, y8, denoised8));

    const int radius = std::clamp(int(std::lround(2 + 4 * strength * modelGain)), 1, kMaxChromaRadius);
    const double spread = 2.5 * h / 255.0;
    cv::Mat filtered;
    parallelGridBlocks(ycc, filtered, origin, kChromaBlock, 2 * radius + 2,
                       [&](const cv::Mat &in, cv::Mat &out) {
                           std::vector<cv::Mat> p;
                           cv::split(in, p);
                           cv::Mat chroma;
                           cv::merge(std::vector<cv::Mat>{p[1], p[2]}, chroma);
                           cv::Mat smoothed;
                           cv::ximgproc::guidedFilter(p[0], chroma, smoothed, radius, spread * spread);
                           std::vector<cv::Mat> c;
                           cv::split(smoothed, c);
                           cv::merge(std::vector<cv::Mat>{p[0], c[0], c[1]}, out);
                       });
    parallelRows(rgb.rows, [&](int a, int b) {
        cv::Mat dst = rgb.rowRange(a, b);
        cv::cvtColor(filtered.rowRange(a, b), dst, cv::COLOR_YCrCb2RGB);
    });
}
