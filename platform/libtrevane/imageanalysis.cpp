#include "imageanalysis.h"

#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <parallelloop.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef TREVANE_OPENCV_DATA_DIR
#define TREVANE_OPENCV_DATA_DIR "/usr/share/opencv4"
#endif

namespace {

constexpr int kMaxLag = 30;
constexpr double kMinLag = 2.5;
constexpr int kCepstrumPatch = 256;
constexpr float kSpectrumFloor = 1e-3f;
// Sharp photographs stay near -0.01 in the cepstrum; a blur of a few pixels reaches -0.2.
constexpr float kCepstrumThreshold = -0.05f;
constexpr int kFaceWorkSide = 1024;
constexpr double kFaceScaleStep = 1.1;
// A face is where this many neighbouring windows agree; their boxes group within this
// relative distance (what the detector's own grouping uses).
constexpr int kFaceMinNeighbours = 5;
constexpr double kFaceGroupEps = 0.2;
constexpr int kFaceDetectionTasks = 8;
constexpr int kNoiseBlock = 16;
constexpr double kNoisePercentile = 0.02;
// Where that percentile of the block estimates lies for pure Gaussian noise, as a fraction
// of its sigma (measured on noise alone; the spread of 16 x 16 block estimates puts it low).
constexpr double kPercentileBias = 0.83;
// Blocks without any response are clipped or synthetic, and hold no noise to measure.
constexpr double kFlatResponse = 0.05;

// Blur width: the two re-blurs, how far their estimates may differ (a fraction of their sum),
// Canny's thresholds on the 8-bit scale, and the fewest edge pixels that make a measure.
constexpr double kNearReblurPx = 1.0;
constexpr double kFarReblurPx = 2.0;
constexpr float kReblurAgreement = 0.1f;
constexpr double kEdgeLow = 40;
constexpr double kEdgeHigh = 100;
constexpr size_t kMinEdgePixels = 100;
// An edge runs along rows or columns when one gradient component is this many times the other.
constexpr float kDominantGradient = 2.0f;
// The squared width that sharp photographs measure themselves (the gradient operator, the
// pixel and the camera's own softness together); only what exceeds it is blur.
constexpr double kSharpWidthSquared = 0.75;

/// Loaded face detectors, lent out one per task: a detector holds the image it searches, so
/// two searches at once need two of them, and loading one takes longer than a level's search.
class DetectorPool {
public:
    struct Return {
        void operator()(cv::CascadeClassifier *detector) const { instance().give(detector); }
    };
    using Lease = std::unique_ptr<cv::CascadeClassifier, Return>;

    static DetectorPool &instance() {
        static DetectorPool pool;
        return pool;
    }

    /// An idle detector, or one loaded from file; empty when it cannot be loaded.
    Lease take(const std::string &file) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                Lease lease(m_idle.back().release());
                m_idle.pop_back();
                return lease;
            }
        }
        auto detector = std::make_unique<cv::CascadeClassifier>();
        if (!detector->load(file))
            return Lease();
        return Lease(detector.release());
    }

private:
    void give(cv::CascadeClassifier *detector) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_idle.emplace_back(detector);
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<cv::CascadeClassifier>> m_idle;
};

/// The window sizes a detection from minSize up searches, smallest first: the detector's
/// own window grown by kFaceScaleStep at every level, as long as it fits the image.
std::vector<cv::Size> searchedWindows(cv::Size original, cv::Size image, cv::Size minSize) {
    std::vector<cv::Size> windows;
    for (double factor = 1;; factor *= kFaceScaleStep) {
        const cv::Size window(cvRound(original.width * factor), cvRound(original.height * factor));
        if (window.width > image.width || window.height > image.height)
            break;
        // Two levels that round to one size are both searched by a search of that size.
        if (window.width >= minSize.width && window.height >= minSize.height &&
            (windows.empty() || windows.back() != window))
            windows.push_back(window);
    }
    return windows;
}

cv::Mat gradientMagnitude(const cv::Mat &f, cv::Mat *gx = nullptr, cv::Mat *gy = nullptr) {
    cv::Mat x, y, magnitude;
    cv::Scharr(f, x, CV_32F, 1, 0);
    cv::Scharr(f, y, CV_32F, 0, 1);
    cv::magnitude(x, y, magnitude);
    if (gx && gy) {
        *gx = x;
        *gy = y;
    }
    return magnitude;
}

/// The median of values, or -1 when there are fewer than kMinEdgePixels.
float medianOf(std::vector<float> &values) {
    if (values.size() < kMinEdgePixels)
        return -1;
    auto median = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), median, values.end());
    return *median;
}

cv::Mat gray(const cv::Mat &rgb) {
    cv::Mat g;
    cv::cvtColor(rgb, g, cv::COLOR_RGB2GRAY);
    return g;
}

} // namespace

cv::Mat ImageAnalysis::centreCrop(const cv::Mat &m, int maxSide) {
    const int w = std::min(m.cols, maxSide);
    const int h = std::min(m.rows, maxSide);
    return m(cv::Rect((m.cols - w) / 2, (m.rows - h) / 2, w, h));
}

cv::Mat ImageAnalysis::shrunk(const cv::Mat &m, int maxSide) {
    const double scale = std::min(1.0, double(maxSide) / std::max(m.cols, m.rows));
    const cv::Size size(std::max(1, int(std::lround(m.cols * scale))),
                        std::max(1, int(std::lround(m.rows * scale))));
    cv::Mat small;
    cv::resize(m, small, size, 0, 0, cv::INTER_AREA);
    return small;
}

double ImageAnalysis::noiseSigma(const cv::Mat &plane) {
    if (plane.rows < 8 || plane.cols < 8)
        return 0;
    cv::Mat p;
    plane.convertTo(p, CV_32F, 255.0);
    // Second differences: the operator's squares sum to 36, so noise of deviation sigma gives
    // a response of deviation 6 sigma, and sqrt(pi / 2) times the mean absolute response of
    // a block estimates its sigma. Texture only raises a block's estimate, and every block
    // holds the same noise, so a low percentile over the blocks is the noise of the flat
    // parts of the image.
    const cv::Mat op = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(p, response, CV_32F, op, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    response = cv::abs(response);
    const int block = std::min({kNoiseBlock, p.cols - 2, p.rows - 2});
    std::vector<float> estimates;
    for (int y = 1; y + block <= p.rows - 1; y += block) {
        for (int x = 1; x + block <= p.cols - 1; x += block) {
            const double m = cv::mean(response(cv::Rect(x, y, block, block)))[0];
            if (m > kFlatResponse)
                estimates.push_back(float(m));
        }
    }
    if (estimates.empty())
        return 0;
    auto at = estimates.begin() + std::ptrdiff_t(estimates.size() * kNoisePercentile);
    std::nth_element(estimates.begin(), at, estimates.end());
    return std::sqrt(CV_PI / 2) * (*at) / 6.0 / kPercentileBias;
}

void ImageAnalysis::noiseLevels(const cv::Mat &rgb, double &luma, double &chroma) {
    cv::Mat ycc;
    cv::cvtColor(rgb, ycc, cv::COLOR_RGB2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycc, planes);
    luma = noiseSigma(planes[0]);
    chroma = std::max(noiseSigma(planes[1]), noiseSigma(planes[2]));
}

double ImageAnalysis::lumaNoise(const cv::Mat &rgb) {
    cv::Mat ycc;
    cv::cvtColor(rgb, ycc, cv::COLOR_RGB2YCrCb);
    cv::Mat luma;
    cv::extractChannel(ycc, luma, 0);
    return noiseSigma(luma);
}

double ImageAnalysis::blurWidth(const cv::Mat &rgb) {
    const cv::Mat f = gray(rgb);
    if (f.rows < 16 || f.cols < 16)
        return 0;
    // At a step edge blurred to a width s, the gradient's peak falls with sqrt(s^2 + r^2) when
    // the image is blurred again by r, so the ratio of the peaks before and after gives s^2.
    // Two re-blurs must agree: where they do not, nearby edges (texture) disturb the ratio.
    cv::Mat near, far;
    cv::GaussianBlur(f, near, cv::Size(0, 0), kNearReblurPx);
    cv::GaussianBlur(f, far, cv::Size(0, 0), kFarReblurPx);
    cv::Mat gx, gy;
    const cv::Mat g0 = gradientMagnitude(f, &gx, &gy);
    const cv::Mat g1 = gradientMagnitude(near);
    const cv::Mat g2 = gradientMagnitude(far);
    cv::Mat f8;
    f.convertTo(f8, CV_8U, 255.0);
    cv::Mat edges;
    cv::Canny(f8, edges, kEdgeLow, kEdgeHigh);
    // Squared widths of all edges, and of those across rows and across columns apart.
    std::vector<float> widths, acrossRows, acrossColumns;
    for (int y = 2; y < f.rows - 2; ++y) {
        const auto *e = edges.ptr<uchar>(y);
        const auto *dx = gx.ptr<float>(y);
        const auto *dy = gy.ptr<float>(y);
        const auto *a = g0.ptr<float>(y);
        const auto *b = g1.ptr<float>(y);
        const auto *c = g2.ptr<float>(y);
        for (int x = 2; x < f.cols - 2; ++x) {
            if (!e[x] || a[x] <= b[x] || a[x] <= c[x])
                continue;
            const float nearRatio = a[x] / b[x];
            const float farRatio = a[x] / c[x];
            const float fromNear = float(kNearReblurPx * kNearReblurPx) / (nearRatio * nearRatio - 1);
            const float fromFar = float(kFarReblurPx * kFarReblurPx) / (farRatio * farRatio - 1);
            if (std::abs(fromNear - fromFar) > kReblurAgreement * (fromNear + fromFar))
                continue;
            const float width = 0.5f * (fromNear + fromFar);
            widths.push_back(width);
            if (std::abs(dx[x]) > kDominantGradient * std::abs(dy[x]))
                acrossColumns.push_back(width);
            else if (std::abs(dy[x]) > kDominantGradient * std::abs(dx[x]))
                acrossRows.push_back(width);
        }
    }
    float squared = medianOf(widths);
    if (squared < 0)
        return 0;
    // Defocus softens every direction alike; a blur along one direction (motion) is not
    // defocus, and only what both directions share is taken for it.
    const float rows = medianOf(acrossRows);
    const float columns = medianOf(acrossColumns);
    if (rows >= 0 && columns >= 0)
        squared = std::min({squared, rows, columns});
    return std::sqrt(std::max(0.0, double(squared) - kSharpWidthSquared));
}

ImageAnalysis::Motion ImageAnalysis::estimateMotion(const cv::Mat &rgb) {
    Motion motion;
    const cv::Mat f = gray(rgb);
    int n = kCepstrumPatch;
    while (n > 4 * kMaxLag && (n > f.cols || n > f.rows))
        n /= 2;
    if (n > f.cols || n > f.rows)
        return motion;
    // Mean log spectrum of overlapping windowed patches, then its inverse transform (the
    // cepstrum): a linear blur of length L along a direction puts a deep negative peak at
    // distance L from the origin in that direction, where a sharp image is nearly flat.
    cv::Mat window;
    cv::createHanningWindow(window, cv::Size(n, n), CV_32F);
    cv::Mat logSpectrum = cv::Mat::zeros(n, n, CV_32F);
    int patches = 0;
    for (int y = 0; y + n <= f.rows; y += n / 2) {
        for (int x = 0; x + n <= f.cols; x += n / 2) {
            cv::Mat patch = f(cv::Rect(x, y, n, n)) - cv::mean(f(cv::Rect(x, y, n, n)))[0];
            patch = patch.mul(window);
            cv::Mat spectrum;
            cv::dft(patch, spectrum, cv::DFT_COMPLEX_OUTPUT);
            std::vector<cv::Mat> planes;
            cv::split(spectrum, planes);
            cv::Mat magnitude;
            cv::magnitude(planes[0], planes[1], magnitude);
            magnitude += kSpectrumFloor;
            cv::log(magnitude, magnitude);
            logSpectrum += magnitude;
            ++patches;
        }
    }
    logSpectrum /= patches;
    cv::Mat complexLog;
    cv::merge(std::vector<cv::Mat>{logSpectrum, cv::Mat::zeros(n, n, CV_32F)}, complexLog);
    cv::Mat cepstrum;
    cv::idft(complexLog, cepstrum, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);

    float best = 0;
    cv::Point at;
    for (int y = -kMaxLag; y <= kMaxLag; ++y) {
        for (int x = 0; x <= kMaxLag; ++x) {
            const double r = std::hypot(x, y);
            if (r < kMinLag || r > kMaxLag || (x == 0 && y > 0))
                continue;
            const float v = cepstrum.at<float>((y + n) % n, x);
            if (v < best) {
                best = v;
                at = cv::Point(x, y);
            }
        }
    }
    if (best < kCepstrumThreshold) {
        motion.lengthPx = std::hypot(at.x, at.y);
        // Rows grow downwards; angles are counter-clockwise on screen, in 0..180.
        motion.angleDeg = std::fmod(std::atan2(-at.y, at.x) * 180.0 / CV_PI + 180.0, 180.0);
    }
    return motion;
}

QString ImageAnalysis::cascadeDirectory() {
    return QStringLiteral(TREVANE_OPENCV_DATA_DIR "/haarcascades");
}

std::vector<cv::Rect> ImageAnalysis::detectFaces(const cv::Mat &rgb, QString &error) {
    std::vector<cv::Rect> faces;
    const QString path = cascadeDirectory() + "/haarcascade_frontalface_default.xml";
    const cv::Mat small = shrunk(rgb, kFaceWorkSide);
    const double scale = double(small.cols) / rgb.cols;
    cv::Mat g8;
    cv::Mat g = gray(small);
    g.convertTo(g8, CV_8U, 255.0);
    cv::equalizeHist(g8, g8);
    const int minSide = std::max(24, std::min(g8.cols, g8.rows) / 20);
    // OpenCV runs the levels of one detection one after another whenever another of its
    // parallel loops runs anywhere in the process (the other engine's, a reader's), which made
    // this step up to five times slower in a batch. The levels are searched side by side here,
    // each alone, and their candidates grouped as one detection groups them: the same faces.
    const std::string file = QFile::encodeName(path).toStdString();
    std::vector<cv::Size> windows;
    if (DetectorPool::Lease detector = DetectorPool::instance().take(file))
        windows = searchedWindows(detector->getOriginalWindowSize(), g8.size(), cv::Size(minSide, minSide));
    else
        error = QStringLiteral("Cannot load the face detector from %1").arg(path);
    // Levels are dealt out in turn: their cost falls with their size, so every task gets a
    // like share.
    const int tasks = std::min(kFaceDetectionTasks, int(windows.size()));
    std::vector<std::vector<cv::Rect>> candidates(static_cast<size_t>(tasks));
    parallelIndices(0, tasks, [&](int task) {
        const DetectorPool::Lease detector = DetectorPool::instance().take(file);
        for (size_t level = size_t(task); detector && level < windows.size(); level += size_t(tasks)) {
            std::vector<cv::Rect> found;
            detector->detectMultiScale(g8, found, kFaceScaleStep, 0, 0, windows[level], windows[level]);
            candidates[size_t(task)].insert(candidates[size_t(task)].end(), found.begin(), found.end());
        }
    });
    std::vector<cv::Rect> found;
    for (const std::vector<cv::Rect> &c : candidates)
        found.insert(found.end(), c.begin(), c.end());
    cv::groupRectangles(found, kFaceMinNeighbours, kFaceGroupEps);
    for (const cv::Rect &r : found)
        faces.emplace_back(int(std::lround(r.x / scale)), int(std::lround(r.y / scale)),
                           int(std::lround(r.width / scale)), int(std::lround(r.height / scale)));
    std::sort(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return a.area() != b.area() ? a.area() > b.area() : (a.y != b.y ? a.y < b.y : a.x < b.x);
    });
    return faces;
}
