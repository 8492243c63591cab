#include "sharpener.h"

#include "parallelstripes_p.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kClaritySigma = 8.0;
constexpr double kMaxUnsharpSigma = 3.0;
constexpr double kUnsharpGain = 1.8;
constexpr int kMaxInverseRadius = 24;
constexpr int kPsfCanvas = 64;
// Narrower defocus than this is what a sharp photograph has left; restoring it gains nothing.
constexpr double kMinDefocusPx = 0.3;
// Smoothing of the defocus inverse: a floor for 8-bit quantisation and compression, and a
// part that grows with the noise variance (8-bit scale), so noise is not lifted into grain.
constexpr double kSmoothingFloor = 0.001;
constexpr double kSmoothingPerNoiseVariance = 0.0003;
// What a restored value may exceed its neighbourhood's former range by, as a fraction of
// the excess the inverse filter computed: a sharpened edge stops short of a halo.
constexpr float kOvershootKept = 0.3f;

/// rgb += weight * (gain * core(sharp - y) + clarityGain * (y - coarse)), per pixel; core()
/// shrinks differences towards zero by threshold so noise-sized detail stays as it is.
class ParallelApplyDetail : public cv::ParallelLoopBody {
public:
    ParallelApplyDetail(cv::Mat rgb, const cv::Mat &y, const cv::Mat &sharp, const cv::Mat &coarse,
                        const cv::Mat &weight, float gain, float clarityGain, float threshold) :
        m_rgb(rgb),
        m_y(y), m_sharp(sharp), m_coarse(coarse), m_weight(weight), m_gain(gain), m_clarityGain(clarityGain),
        m_threshold(threshold) {}

    void operator()(const cv::Range &rows) const override {
        cv::Mat rgb = m_rgb; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *p = rgb.ptr<cv::Vec3f>(r);
            const auto *y = m_y.ptr<float>(r);
            const auto *s = m_sharp.ptr<float>(r);
            const float *c = m_coarse.empty() ? nullptr : m_coarse.ptr<float>(r);
            const float *w = m_weight.empty() ? nullptr : m_weight.ptr<float>(r);
            for (int x = 0; x < m_rgb.cols; ++x) {
                const float d = s[x] - y[x];
                const float mag = std::max(std::abs(d) - m_threshold, 0.0f);
                float delta = m_gain * std::copysign(mag, d);
                if (c)
                    delta += m_clarityGain * (y[x] - c[x]);
                if (w)
                    delta *= w[x];
                p[x] += cv::Vec3f(delta, delta, delta);
            }
        }
    }

private:
    cv::Mat m_rgb;
    const cv::Mat &m_y;
    const cv::Mat &m_sharp;
    const cv::Mat &m_coarse;
    const cv::Mat &m_weight;
    float m_gain;
    float m_clarityGain;
    float m_threshold;
};

cv::Mat luminance(const cv::Mat &rgb) {
    cv::Mat y(rgb.size(), CV_MAKETYPE(rgb.depth(), 1));
    parallelRows(rgb.rows, [&](int a, int b) {
        cv::Mat dst = y.rowRange(a, b);
        cv::cvtColor(rgb.rowRange(a, b), dst, cv::COLOR_RGB2GRAY);
    });
    return y;
}

cv::Mat blurred(const cv::Mat &y, double sigma) {
    cv::Mat out;
    const int radius = int(std::ceil(3 * sigma));
    parallelStripes(y, out, radius + 1, [&](const cv::Mat &in, cv::Mat &o) {
        cv::GaussianBlur(in, o, cv::Size(2 * radius + 1, 2 * radius + 1), sigma, sigma,
                         cv::BORDER_REFLECT_101);
    });
    return out;
}

float noiseThreshold(double noiseSigma) {
    return float(2.0 * noiseSigma / 255.0);
}

/// restored is pulled back towards [lo, hi] (the neighbourhood's range before restoring),
/// keeping kOvershootKept of what lies beyond.
class ParallelBoundOvershoot : public cv::ParallelLoopBody {
public:
    ParallelBoundOvershoot(cv::Mat restored, const cv::Mat &lo, const cv::Mat &hi) :
        m_restored(restored), m_lo(lo), m_hi(hi) {}

    void operator()(const cv::Range &rows) const override {
        cv::Mat restored = m_restored; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *v = restored.ptr<float>(r);
            const auto *lo = m_lo.ptr<float>(r);
            const auto *hi = m_hi.ptr<float>(r);
            for (int x = 0; x < m_restored.cols; ++x) {
                if (v[x] > hi[x])
                    v[x] = hi[x] + kOvershootKept * (v[x] - hi[x]);
                else if (v[x] < lo[x])
                    v[x] = lo[x] + kOvershootKept * (v[x] - lo[x]);
            }
        }
    }

private:
    cv::Mat m_restored;
    const cv::Mat &m_lo;
    const cv::Mat &m_hi;
};

/// A blur kernel drawn on the centre of a kPsfCanvas square, moved so that its centre is the
/// origin: its transform then carries no phase ramp.
cv::Mat centredOnOrigin(const cv::Mat &psf) {
    cv::Mat shifted(psf.size(), CV_32F);
    const int c = kPsfCanvas / 2;
    for (int y = 0; y < kPsfCanvas; ++y)
        for (int x = 0; x < kPsfCanvas; ++x)
            shifted.at<float>((y - c + kPsfCanvas) % kPsfCanvas, (x - c + kPsfCanvas) % kPsfCanvas) =
                psf.at<float>(y, x);
    return shifted;
}

/// The regularised inverse of a blur: with H the transform of psf (a kPsfCanvas square) and L
/// that of the discrete Laplacian, conj(H) / (|H|^2 + noiseToSignal + smoothing |L|^2), cut to
/// radius with a raised-cosine taper and normalised to sum 1. The Laplacian term trusts low
/// frequencies and holds back high ones, where a photograph has little signal above its noise.
cv::Mat inverseKernel(const cv::Mat &psf, double noiseToSignal, double smoothing, int radius) {
    cv::Mat spectrum;
    cv::dft(centredOnOrigin(psf), spectrum, cv::DFT_COMPLEX_OUTPUT);
    cv::Mat inverse(spectrum.size(), CV_32FC2);
    spectrum.forEach<cv::Vec2f>([&](const cv::Vec2f &h, const int *pos) {
        const double laplacian = 4.0 - 2.0 * std::cos(2 * CV_PI * pos[0] / kPsfCanvas) -
                                 2.0 * std::cos(2 * CV_PI * pos[1] / kPsfCanvas);
        const float power = h[0] * h[0] + h[1] * h[1];
        const float denom = power + float(noiseToSignal + smoothing * laplacian * laplacian);
        inverse.at<cv::Vec2f>(pos[0], pos[1]) = cv::Vec2f(h[0] / denom, -h[1] / denom);
    });
    cv::Mat spatial;
    cv::idft(inverse, spatial, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    cv::Mat kernel(2 * radius + 1, 2 * radius + 1, CV_32F);
    for (int y = -radius; y <= radius; ++y) {
        for (int x = -radius; x <= radius; ++x) {
            const double r = std::sqrt(double(x * x + y * y)) / (radius + 1);
            const double taper = r >= 1 ? 0 : 0.5 * (1 + std::cos(CV_PI * r));
            kernel.at<float>(y + radius, x + radius) = float(
                taper * spatial.at<float>((y + kPsfCanvas) % kPsfCanvas, (x + kPsfCanvas) % kPsfCanvas));
        }
    }
    const double sum = cv::sum(kernel)[0];
    if (std::abs(sum) > 1e-6)
        kernel /= sum;
    return kernel;
}

int defocusInverseRadius(double sigmaPx) {
    return std::min(kMaxInverseRadius, int(std::ceil(4 * sigmaPx)) + 3);
}

/// A blurred edge spreads over about two standard deviations each side; the range before
/// restoring is taken over that reach.
int overshootReach(double sigmaPx) {
    return int(std::ceil(2 * sigmaPx));
}

/// The regularised inverse of a Gaussian blur (odd size, sums to 1).
cv::Mat defocusInverseKernel(double sigmaPx, double noiseSigma) {
    const double sigma = std::clamp(sigmaPx, kMinDefocusPx, Sharpener::kMaxDefocusPx);
    const cv::Mat g = cv::getGaussianKernel(kPsfCanvas - 1, sigma, CV_32F);
    cv::Mat psf = cv::Mat::zeros(kPsfCanvas, kPsfCanvas, CV_32F);
    cv::Mat(g * g.t()).copyTo(psf(cv::Rect(1, 1, kPsfCanvas - 1, kPsfCanvas - 1)));
    const double smoothing = kSmoothingFloor + kSmoothingPerNoiseVariance * noiseSigma * noiseSigma;
    return inverseKernel(psf, 0.0, smoothing, defocusInverseRadius(sigma));
}

cv::Mat filtered(const cv::Mat &y, const cv::Mat &kernel) {
    cv::Mat out;
    parallelStripes(y, out, kernel.rows / 2 + 1, [&](const cv::Mat &in, cv::Mat &o) {
        cv::filter2D(in, o, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    });
    return out;
}

cv::Mat morphology(const cv::Mat &y, cv::MorphTypes op, int reach) {
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
    cv::Mat out;
    parallelStripes(y, out, reach + 1,
                    [&](const cv::Mat &in, cv::Mat &o) { cv::morphologyEx(in, o, op, square); });
    return out;
}

} // namespace

int Sharpener::supportRadius(bool motion) {
    const int clarity = int(std::ceil(3 * kClaritySigma)) + 2;
    if (!motion)
        return int(std::ceil(3 * kMaxUnsharpSigma)) + clarity;
    const int defocus = defocusInverseRadius(kMaxDefocusPx) + overshootReach(kMaxDefocusPx) + 2;
    return kMaxInverseRadius + clarity + defocus + clarity;
}

void Sharpener::unsharpMask(cv::Mat &rgb, double amount, double clarity, double noiseSigma,
                            const cv::Mat &weight) {
    if (rgb.empty() || (amount <= 0 && clarity <= 0))
        return;
    const cv::Mat y = luminance(rgb);
    const double sigma = std::min(kMaxUnsharpSigma, 0.7 + 2.3 * amount);
    const cv::Mat soft = blurred(y, sigma);
    // sharp = y + (y - soft): the unsharp mask expressed as a target for the shared body.
    cv::Mat sharp(y.size(), CV_32F);
    parallelRows(y.rows, [&](int a, int b) {
        cv::Mat dst = sharp.rowRange(a, b);
        cv::addWeighted(y.rowRange(a, b), 2.0, soft.rowRange(a, b), -1.0, 0.0, dst);
    });
    const cv::Mat coarse = clarity > 0 ? blurred(y, kClaritySigma) : cv::Mat();
    parallelLoop(cv::Range(0, rgb.rows),
                 ParallelApplyDetail(rgb, y, sharp, coarse, weight, float(kUnsharpGain * amount),
                                     float(0.8 * clarity), noiseThreshold(noiseSigma)));
}

cv::Mat Sharpener::motionKernel(double lengthPx, double angleDeg, int size) {
    // The segment is sampled densely and each sample spread bilinearly over its four pixels.
    constexpr int kSamples = 256;
    cv::Mat kernel = cv::Mat::zeros(size, size, CV_32F);
    const double rad = angleDeg * CV_PI / 180.0;
    const double length = std::max(lengthPx, 1.0);
    const double c = size / 2;
    for (int i = 0; i < kSamples; ++i) {
        const double t = -length / 2 + length * (i + 0.5) / kSamples;
        const double px = c + t * std::cos(rad);
        const double py = c - t * std::sin(rad);
        const int x0 = int(std::floor(px));
        const int y0 = int(std::floor(py));
        const double fx = px - x0;
        const double fy = py - y0;
        if (x0 < 0 || y0 < 0 || x0 + 1 >= size || y0 + 1 >= size)
            continue;
        kernel.at<float>(y0, x0) += float((1 - fx) * (1 - fy));
        kernel.at<float>(y0, x0 + 1) += float(fx * (1 - fy));
        kernel.at<float>(y0 + 1, x0) += float((1 - fx) * fy);
        kernel.at<float>(y0 + 1, x0 + 1) += float(fx * fy);
    }
    const double sum = cv::sum(kernel)[0];
    if (sum > 0)
        kernel /= sum;
    return kernel;
}

cv::Mat Sharpener::motionInverseKernel(double lengthPx, double angleDeg, double noiseToSignal) {
    return inverseKernel(motionKernel(lengthPx, angleDeg, kPsfCanvas), noiseToSignal, 0.0,
                         std::min(kMaxInverseRadius, int(std::ceil(3 * lengthPx)) + 4));
}

bool Sharpener::deblurMotion(cv::Mat &rgb, double lengthPx, double angleDeg, double strength, double clarity,
                             double noiseSigma, const cv::Mat &weight) {
    if (rgb.empty() || lengthPx < 1.5 || strength <= 0)
        return false;
    const double nsr = 0.002 + 0.03 * (1.0 - strength) + 0.0005 * noiseSigma * noiseSigma / 25.0;
    const cv::Mat kernel = motionInverseKernel(lengthPx, angleDeg, nsr);
    const cv::Mat y = luminance(rgb);
    const cv::Mat sharp = filtered(y, kernel);
    const cv::Mat coarse = clarity > 0 ? blurred(y, kClaritySigma) : cv::Mat();
    parallelLoop(cv::Range(0, rgb.rows),
                 ParallelApplyDetail(rgb, y, sharp, coarse, weight, 1.0f, float(0.5 * clarity),
                                     noiseThreshold(noiseSigma) * 0.5f));
    return true;
}

void Sharpener::restoreDefocus(cv::Mat &rgb, double sigmaPx, double strength, double clarity,
                               double noiseSigma, const cv::Mat &weight) {
    if (rgb.empty() || sigmaPx < kMinDefocusPx || (strength <= 0 && clarity <= 0))
        return;
    const double sigma = std::min(sigmaPx, kMaxDefocusPx);
    const cv::Mat y = luminance(rgb);
    // The strength scales the restoration before it is bounded, so no strength grows a halo.
    const double gain = 2.0 * strength;
    const cv::Mat inverse = filtered(y, defocusInverseKernel(sigma, noiseSigma));
    cv::Mat restored(y.size(), CV_32F);
    parallelRows(y.rows, [&](int a, int b) {
        cv::Mat dst = restored.rowRange(a, b);
        cv::addWeighted(inverse.rowRange(a, b), gain, y.rowRange(a, b), 1.0 - gain, 0.0, dst);
    });
    const int reach = overshootReach(sigma);
    const cv::Mat lo = morphology(y, cv::MORPH_ERODE, reach);
    const cv::Mat hi = morphology(y, cv::MORPH_DILATE, reach);
    parallelLoop(cv::Range(0, restored.rows), ParallelBoundOvershoot(restored, lo, hi));
    const cv::Mat coarse = clarity > 0 ? blurred(y, kClaritySigma) : cv::Mat();
    // The grain the inverse lifts on flat areas grows with the gain, and so does what is held back.
    parallelLoop(cv::Range(0, rgb.rows),
                 ParallelApplyDetail(rgb, y, restored, coarse, weight, 1.0f, float(0.5 * clarity),
                                     noiseThreshold(noiseSigma) * float(0.5 * std::max(1.0, gain))));
}
