/*
 * Blurs images in memory with OpenCV, and sharpens them by a round trip through PNG files and the
 * convert program. Channels are swapped on both sides of that trip because OpenCV's file functions
 * work in BGR order.
 */
#include "softphotograph.h"

#include <QFile>
#include <QProcess>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kConvertTimeoutMs = 60000;

} // namespace

namespace SoftPhotograph {

cv::Mat blurred(const cv::Mat &sharp, int size) {
    cv::Mat out;
    // A positive size must be odd for GaussianBlur. A size of -5 gives a one-row kernel of five
    // weights of 0.2, which sum to 1 and keep the brightness.
    if (size > 0)
        cv::GaussianBlur(sharp, out, cv::Size(size, size), 0, 0, cv::BORDER_REFLECT_101);
    else
        cv::filter2D(sharp, out, -1, cv::Mat::ones(1, -size, CV_32F) / float(-size), cv::Point(-1, -1), 0,
                     cv::BORDER_REFLECT_101);
    return out;
}

cv::Mat unsharpMasked(const cv::Mat &rgb, const QString &workDir) {
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    // The file names are fixed, so calls running at once need separate folders.
    const QString in = workDir + "/soft.png";
    const QString out = workDir + "/unsharp.png";
    if (!cv::imwrite(QFile::encodeName(in).toStdString(), bgr))
        return cv::Mat();
    QProcess convert;
    convert.start("convert", {in, "-unsharp", "0x1.2+1.0+0", out});
    if (!convert.waitForFinished(kConvertTimeoutMs) || convert.exitStatus() != QProcess::NormalExit ||
        convert.exitCode() != 0)
        return cv::Mat();
    const cv::Mat result = cv::imread(QFile::encodeName(out).toStdString(), cv::IMREAD_COLOR);
    if (result.empty())
        return result;
    cv::Mat back;
    cv::cvtColor(result, back, cv::COLOR_BGR2RGB);
    return back;
}

} // namespace SoftPhotograph
