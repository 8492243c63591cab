#include "imageanalysis.h"

#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>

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

double median(std::vector<float> &values) {
    if (values.empty())
        return 0;
    auto mid = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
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

double ImageAnalysis::noiseSigma(const cv::Mat &plane) {
    if (plane.rows < 8 || plane.cols < 8)
        return 0;
    cv::Mat p;
    plane.convertTo(p, CV_32F, 255.0);
    // Second differences: sum of squares of the operator is 36, so the noise's deviation in
    // the response is 6 sigma.
    const cv::Mat op = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(p, response, CV_32F, op, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    cv::Mat gx, gy;
    cv::Sobel(p, gx, CV_32F, 1, 0);
    cv::Sobel(p, gy, CV_32F, 0, 1);
    cv::Mat grad = cv::abs(gx) + cv::abs(gy);
    std::vector<float> g;
    g.reserve(p.total());
    for (int y = 1; y < p.rows - 1; ++y)
        for (int x = 1; x < p.cols - 1; ++x)
            g.push_back(grad.at<float>(y, x));
    std::vector<float> gs = g;
    const double gradLimit = median(gs);
    std::vector<float> r;
    r.reserve(p.total() / 2);
    size_t i = 0;
    for (int y = 1; y < p.rows - 1; ++y)
        for (int x = 1; x < p.cols - 1; ++x, ++i)
            if (g[i] <= gradLimit)
                r.push_back(std::abs(response.at<float>(y, x)));
    return 1.4826 * median(r) / 6.0;
}

void ImageAnalysis::noiseLevels(const cv::Mat &rgb, double &luma, double &chroma) {
    cv::Mat ycc;
    cv::cvtColor(rgb, ycc, cv::COLOR_RGB2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycc, planes);
    luma = noiseSigma(planes[0]);
    chroma = std::max(noiseSigma(planes[1]), noiseSigma(planes[2]));
}

double ImageAnalysis::blurMeasure(const cv::Mat &rgb) {
    const cv::Mat f = gray(rgb);
    if (f.rows < 16 || f.cols < 16)
        return 0;
    cv::Mat bh, bv;
    cv::blur(f, bh, cv::Size(9, 1));
    cv::blur(f, bv, cv::Size(1, 9));
    auto measure = [](const cv::Mat &image, const cv::Mat &blurredImage, int dx, int dy) {
        double sumF = 0;
        double sumV = 0;
        for (int y = dy; y < image.rows; ++y) {
            for (int x = dx; x < image.cols; ++x) {
                const float df = std::abs(image.at<float>(y, x) - image.at<float>(y - dy, x - dx));
                const float db =
                    std::abs(blurredImage.at<float>(y, x) - blurredImage.at<float>(y - dy, x - dx));
                sumF += df;
                sumV += std::max(0.0f, df - db);
            }
        }
        return sumF > 0 ? (sumF - sumV) / sumF : 1.0;
    };
    return std::max(measure(f, bh, 1, 0), measure(f, bv, 0, 1));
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
    thread_local cv::CascadeClassifier classifier;
    if (classifier.empty() && !classifier.load(QFile::encodeName(path).toStdString())) {
        error = QStringLiteral("Cannot load the face detector from %1").arg(path);
        return faces;
    }
    const double scale = std::min(1.0, double(kFaceWorkSide) / std::max(rgb.cols, rgb.rows));
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat g8;
    cv::Mat g = gray(small);
    g.convertTo(g8, CV_8U, 255.0);
    cv::equalizeHist(g8, g8);
    const int minSide = std::max(24, std::min(g8.cols, g8.rows) / 20);
    std::vector<cv::Rect> found;
    classifier.detectMultiScale(g8, found, 1.1, 5, 0, cv::Size(minSide, minSide));
    for (const cv::Rect &r : found)
        faces.emplace_back(int(std::lround(r.x / scale)), int(std::lround(r.y / scale)),
                           int(std::lround(r.width / scale)), int(std::lround(r.height / scale)));
    std::sort(faces.begin(), faces.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return a.area() != b.area() ? a.area() > b.area() : (a.y != b.y ? a.y < b.y : a.x < b.x);
    });
    return faces;
}
