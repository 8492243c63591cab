#include "imageanalysis.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>

#ifndef TREVANE_OPENCV_DATA_DIR
#define TREVANE_OPENCV_DATA_DIR "/usr/share/opencv4"
#endif

namespace {

constexpr int kMaxLag = 30;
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
    if (f.rows < 4 * kMaxLag || f.cols < 4 * kMaxLag)
        return motion;
    cv::Mat gx, gy;
    cv::Sobel(f, gx, CV_32F, 1, 0);
    cv::Sobel(f, gy, CV_32F, 0, 1);
    const double jxx = gx.dot(gx);
    const double jyy = gy.dot(gy);
    const double jxy = gx.dot(gy);
    // The dominant gradient direction; blur smooths along the direction across it.
    const double gradientAngle = 0.5 * std::atan2(2 * jxy, jxx - jyy);
    double blurAngle = gradientAngle + CV_PI / 2;
    // Image rows grow downwards; angles are reported counter-clockwise on screen.
    double deg = std::fmod(-blurAngle * 180.0 / CV_PI + 360.0, 180.0);
    motion.angleDeg = deg;

    // Turn the image so that the blur runs along rows, then look for the negative dip of
    // the derivative's autocorrelation at the blur length.
    const cv::Point2f centre(f.cols / 2.0f, f.rows / 2.0f);
    const cv::Mat turn = cv::getRotationMatrix2D(centre, deg > 90 ? 180 - deg : -deg, 1.0);
    cv::Mat turned;
    cv::warpAffine(f, turned, turn, f.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
    const cv::Mat inner = centreCrop(turned, int(std::min(f.cols, f.rows) / 1.5));
    cv::Mat d;
    cv::Sobel(inner, d, CV_32F, 1, 0, 1);
    double c0 = 0;
    std::vector<double> c(kMaxLag + 1, 0.0);
    for (int y = 0; y < d.rows; ++y) {
        const float *row = d.ptr<float>(y);
        for (int x = 0; x + kMaxLag < d.cols; ++x) {
            c0 += double(row[x]) * row[x];
            for (int k = 1; k <= kMaxLag; ++k)
                c[k] += double(row[x]) * row[x + k];
        }
    }
    if (c0 <= 0)
        return motion;
    // The first local minimum that falls clearly below zero lies one pixel past the blur
    // length (the central difference spans two pixels); later minima come from the image.
    constexpr double kDipThreshold = -0.05;
    for (int k = 2; k < kMaxLag; ++k) {
        const double v = c[size_t(k)] / c0;
        if (v < kDipThreshold && v <= c[size_t(k) - 1] / c0 && v <= c[size_t(k) + 1] / c0) {
            motion.lengthPx = k - 1;
            break;
        }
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
