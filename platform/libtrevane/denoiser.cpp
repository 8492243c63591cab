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

/// Y += (denoised8 - noisy8) / 255: the 8-bit filter's correction added to the full-precision
/// luminance, so deeper images keep their precision where the filter changes nothing.
class ParallelAddCorrection : public cv::ParallelLoopBody {
public:
    ParallelAddCorrection(cv::Mat y, const cv::Mat &noisy, const cv::Mat &denoised) :
        m_y(y), m_noisy(noisy), m_denoised(denoised) {}
    void operator()(const cv::Range &rows) const override {
        cv::Mat luma = m_y; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *y = luma.ptr<float>(r);
            const auto *n = m_noisy.ptr<uchar>(r);
            const auto *d = m_denoised.ptr<uchar>(r);
            for (int x = 0; x < m_y.cols; ++x)
                y[x] += (float(d[x]) - float(n[x])) * (1.0f / 255.0f);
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

void Denoiser::apply(cv::Mat &rgb, double noiseSigma, double strength, double detail, double modelGain) {
    const double h = noiseSigma * (0.5 + strength) * modelGain * (1.0 - 0.3 * detail);
    if (h < 0.3 || rgb.empty())
        return;
    cv::Mat ycc;
    cv::cvtColor(rgb, ycc, cv::COLOR_RGB2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycc, planes);

    cv::Mat y8;
    planes[0].convertTo(y8, CV_8U, 255.0);
    cv::Mat denoised8;
    cv::fastNlMeansDenoising(y8, denoised8, float(h), kTemplateWindow, kSearchWindow);
    cv::parallel_for_(cv::Range(0, rgb.rows), ParallelAddCorrection(planes[0], y8, denoised8));

    const int radius = std::clamp(int(std::lround(2 + 4 * strength * modelGain)), 1, kMaxChromaRadius);
    const double spread = 2.5 * h / 255.0;
    cv::Mat chroma;
    cv::merge(std::vector<cv::Mat>{planes[1], planes[2]}, chroma);
    cv::Mat guideAndChroma;
    cv::merge(std::vector<cv::Mat>{planes[0], planes[1], planes[2]}, guideAndChroma);
    cv::Mat filtered;
    parallelStripes(guideAndChroma, filtered, 2 * radius + 2, [&](const cv::Mat &in, cv::Mat &out) {
        std::vector<cv::Mat> p;
        cv::split(in, p);
        cv::Mat c;
        cv::merge(std::vector<cv::Mat>{p[1], p[2]}, c);
        cv::Mat cf;
        cv::ximgproc::guidedFilter(p[0], c, cf, radius, spread * spread);
        std::vector<cv::Mat> fp;
        cv::split(cf, fp);
        cv::merge(std::vector<cv::Mat>{p[0], fp[0], fp[1]}, out);
    });
    cv::cvtColor(filtered, rgb, cv::COLOR_YCrCb2RGB);
}
