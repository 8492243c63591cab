/*
 * Raises a face's fine detail and local contrast by adding back part of what two Gaussian blurs
 * take out of its luminance. For each face, apply() clips the ellipse's bounding box to the image
 * it was given, blurs the luminance with a margin around it, and runs a parallel body over the
 * rows, which asks weight() how much each pixel gets. Face boxes stay in image coordinates; origin
 * ties them to the pixels.
 */
#include "facerestorer.h"

#include "parallelstripes_p.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDetailSigma = 1.2;
constexpr double kContrastSigma = 6.0;
constexpr float kDetailGain = 0.7f;
constexpr float kContrastGain = 0.4f;
// The ellipse reaches past the detector's box, which covers the inner face only.
constexpr float kHalfWidthFactor = 0.65f;
constexpr float kHalfHeightFactor = 0.8f;
constexpr float kInnerRadius = 0.7f;

// Has to enclose every pixel that weight() puts above 0. A width of 101 gives hw = ceil(65.65) =
// 66, so a box 133 wide, which also covers weight()'s centre lying half a pixel further on for odd
// sizes.
cv::Rect featherBounds(const cv::Rect &face) {
    const int hw = int(std::ceil(face.width * kHalfWidthFactor));
    const int hh = int(std::ceil(face.height * kHalfHeightFactor));
    const cv::Point c(face.x + face.width / 2, face.y + face.height / 2);
    return cv::Rect(c.x - hw, c.y - hh, 2 * hw + 1, 2 * hh + 1);
}

class ParallelFaceDetail : public cv::ParallelLoopBody {
public:
    ParallelFaceDetail(cv::Mat rgb, const cv::Mat &y, const cv::Mat &fine, const cv::Mat &coarse,
                       cv::Point origin, const cv::Rect &face, float strength) :
        m_rgb(rgb),
        m_y(y), m_fine(fine), m_coarse(coarse), m_origin(origin), m_face(face), m_strength(strength) {}

    void operator()(const cv::Range &rows) const override {
        cv::Mat rgb = m_rgb; // writable header over the same pixels
        for (int r = rows.start; r < rows.end; ++r) {
            auto *p = rgb.ptr<cv::Vec3f>(r);
            const auto *y = m_y.ptr<float>(r);
            const auto *f = m_fine.ptr<float>(r);
            const auto *c = m_coarse.ptr<float>(r);
            for (int x = 0; x < m_rgb.cols; ++x) {
                const float w = FaceRestorer::weight(m_face, float(x + m_origin.x), float(r + m_origin.y));
                if (w <= 0)
                    continue;
                // With w = 1, strength 0.5, y = 0.6, fine 0.5 and coarse 0.4, delta is 0.5 * (0.07
                // + 0.08) = 0.075. Adding it to all three channels keeps their differences.
                const float delta =
                    w * m_strength * (kDetailGain * (y[x] - f[x]) + kContrastGain * (y[x] - c[x]));
                p[x] += cv::Vec3f(delta, delta, delta);
            }
        }
    }

private:
    cv::Mat m_rgb;
    // References to headers made in apply()'s call, so a body must not outlive that call.
    const cv::Mat &m_y;
    const cv::Mat &m_fine;
    const cv::Mat &m_coarse;
    cv::Point m_origin;
    cv::Rect m_face;
    float m_strength;
};

} // namespace

int FaceRestorer::supportRadius() {
    // The wider blur decides: OpenCV ends a float Gaussian at 4 sigma, here 24 pixels, and 2 more
    // make 26.
    return int(std::ceil(4 * kContrastSigma)) + 2;
}

float FaceRestorer::weight(const cv::Rect &face, float x, float y) {
    const float cx = face.x + face.width / 2.0f;
    const float cy = face.y + face.height / 2.0f;
    const float dx = (x - cx) / (face.width * kHalfWidthFactor);
    const float dy = (y - cy) / (face.height * kHalfHeightFactor);
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r >= 1)
        return 0;
    if (r <= kInnerRadius)
        return 1;
    // Smoothstep, level at both ends so that no rim shows: r = 0.85 gives t = 0.5 and weight 0.5.
    const float t = (1 - r) / (1 - kInnerRadius);
    return t * t * (3 - 2 * t);
}

void FaceRestorer::apply(cv::Mat &rgb, cv::Point origin, const std::vector<cv::Rect> &faces,
                         double strength) {
    if (rgb.empty() || strength <= 0)
        return;
    const cv::Rect local(origin, rgb.size());
    const int pad = supportRadius();
    for (const cv::Rect &face : faces) {
        const cv::Rect bounds = featherBounds(face);
        const cv::Rect target = bounds & local;
        if (target.empty())
            continue;
        // Filter with context around the feathered region, as far as this image reaches.
        const cv::Rect context =
            cv::Rect(target.x - pad, target.y - pad, target.width + 2 * pad, target.height + 2 * pad) & local;
        const cv::Mat area = rgb(context - origin);
        cv::Mat y;
        cv::cvtColor(area, y, cv::COLOR_RGB2GRAY);
        cv::Mat fine;
        cv::Mat coarse;
        cv::GaussianBlur(y, fine, cv::Size(), kDetailSigma, kDetailSigma, cv::BORDER_REFLECT_101);
        cv::GaussianBlur(y, coarse, cv::Size(), kContrastSigma, kContrastSigma, cv::BORDER_REFLECT_101);
        // area(inner) is a view, so the body writes into rgb itself; y is a separate plane that
        // those writes leave unchanged.
        const cv::Rect inner = target - context.tl();
        parallelLoop(cv::Range(0, inner.height),
                     ParallelFaceDetail(area(inner), y(inner), fine(inner), coarse(inner), target.tl(), face,
                                        float(strength)));
    }
}
