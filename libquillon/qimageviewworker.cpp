#include "qimageviewworker.h"

#include <benchmark/elapsedtime.h>
#include <cvutils.h>
#include <imagedata.h>
#include <macutils.h>
#include <parallelloop.h>

#include <QDebug>
#include <QImage>
#include <QSysInfo>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

using benchmark::ElapsedTime;

namespace {

constexpr double kSixteenToEight = 1.0 / 257.0;
constexpr int kRowsPerStripe = 64;

bool isOpaque(const cv::Mat &alpha) {
    double lowest = 0;
    cv::minMaxLoc(alpha, &lowest);
    return lowest >= ImageData::getConversionFactor(alpha.depth());
}

// An opaque picture ends up as RGB32 in the pixmap (Qt's opaque detection); RGB32 is B, G, R,
// 0xff in memory on little-endian hosts only.
bool canWriteRgb32Directly(const ImageData &image) {
    const cv::Mat colour = image.mat();
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
           (colour.depth() == CV_8U || colour.depth() == CV_16U) &&
           (colour.channels() == 1 || colour.channels() == 3) &&
           (!image.hasAlpha() || isOpaque(image.alphaMat()));
}

// Writes 8- or 16-bit colour as RGB32 into dst (CV_8UC4 of colour's size), 16-bit samples
// rounded to nearest as Qt's RGBA64 to RGB32 conversion does. Row stripes run in parallel.
void writeRgb32(const cv::Mat &colour, int code, cv::Mat &dst) {
    parallelLoop(cv::Range(0, colour.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; y += kRowsPerStripe) {
            const cv::Range stripe(y, std::min(y + kRowsPerStripe, rows.end));
            cv::Mat eight = colour.rowRange(stripe);
            if (eight.depth() != CV_8U)
                eight.convertTo(eight, CV_8U, kSixteenToEight);
            cv::Mat out = dst.rowRange(stripe);
            cv::cvtColor(eight, out, code);
        }
    });
}

// An opaque picture in the format its pixmap uses, written straight from colour's pixels.
QImage rgb32Picture(const cv::Mat &colour, int code) {
    QImage picture(colour.cols, colour.rows, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    cv::Mat dst(picture.height(), picture.width(), CV_8UC4, picture.bits(), size_t(picture.bytesPerLine()));
    writeRgb32(colour, code, dst);
    return picture;
}

// The pixels of a 16-bit RGBA picture, shared.
cv::Mat rgba64Pixels(const QImage &picture) {
    return cv::Mat(picture.height(), picture.width(), CV_16UC4, const_cast<uchar *>(picture.constBits()),
                   size_t(picture.bytesPerLine()));
}

// Opaque premultiplied pixels hold the same values as straight ones, and both end up as RGB32
// in the pixmap.
bool isOpaqueRgba64(const QImage &picture) {
    const bool rgba64 =
        picture.format() == QImage::Format_RGBA64 || picture.format() == QImage::Format_RGBA64_Premultiplied;
    if (!rgba64 || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return false;
    cv::Mat alpha;
    cv::extractChannel(rgba64Pixels(picture), alpha, 3);
    return isOpaque(alpha);
}

} // namespace

QImageViewWorker::QImageViewWorker(QObject *parent) : QObject(parent) {}

QColorSpace QImageViewWorker::targetColorSpace(const QColorSpace &monitor) {
    // gamma() is 0 for every curve that is not a pure power law (sRGB's own included), so
    // only an invalid profile is rejected.
    if (monitor.isValid())
        return monitor;
    qInfo() << "Profile is invalid or gamma is 0. Switching to sRGB colorspace instead.";
    qDebug() << "Invalid profile:" << monitor;
    return QColorSpace(QColorSpace::SRgb);
}

void QImageViewWorker::generatePixmap(std::shared_ptr<ImageData> image, QColorSpace colorspace) {
    generatePixmap(std::move(image), std::move(colorspace), QSize(0, 0));
}

void QImageViewWorker::generatePixmap(std::shared_ptr<ImageData> image, QColorSpace colorspace,
                                      QSize fitSize) {
    if (!image) {
        qCritical() << "Could not generate pixmap because image data does not exist";
        emit pixmapGenerated(QPixmap());
        return;
    }
    auto start = ElapsedTime::Clock::now();
    const QColorSpace target = targetColorSpace(MacUtils::getMonitorColorSpace());
    const bool fitting = fitSize.width() > 0 && fitSize.height() > 0;
    QImage result;
    if (!fitting && colorspace == target && canWriteRgb32Directly(*image)) {
        // Nothing to scale or convert: the pixmap's own format straight from the image saves
        // the 16-bit copy and Qt's single-threaded conversion of it.
        qInfo() << "Using base colorspace:" << target;
        const cv::Mat colour = image->mat();
        result = rgb32Picture(colour, colour.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_RGB2BGRA);
        result.setColorSpace(target);
    } else {
        result = convertedPicture(*image, colorspace, target, fitSize);
    }
    qDebug().noquote() << "[Benchmark] Color conversion took:" << ElapsedTime::since(start).toString(false);

    start = ElapsedTime::Clock::now();
    if (isOpaqueRgba64(result)) {
        // What QPixmap::fromImage would do, on all cores.
        QImage rgb32 = rgb32Picture(rgba64Pixels(result), cv::COLOR_RGBA2BGRA);
        rgb32.setColorSpace(result.colorSpace());
        result = rgb32;
    }
    const QPixmap pixmap = QPixmap::fromImage(std::move(result));
    emit pixmapGenerated(pixmap);
    qDebug().noquote() << "[Benchmark] Pixmap conversion took:" << ElapsedTime::since(start).toString(false);
}

QImage QImageViewWorker::convertedPicture(const ImageData &image, const QColorSpace &colorspace,
                                          const QColorSpace &target, QSize fitSize) {
    // Other depths are widened first: their rows are too short for the 16-bit picture.
    cv::Mat pixels = image.fullMat(true);
    if (pixels.depth() != CV_16U)
        pixels = ImageData::convertedDepth(pixels, CV_16U);
    QImage picture = CvUtils::matToQImage(pixels, QImage::Format_RGBA64);
    picture.setColorSpace(image.colorSpace());
    if (fitSize.width() > 0 && fitSize.height() > 0)
        picture = picture.scaled(fitSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A file without a colour profile of its own keeps the one the reader gave its pixels:
    // an unknown space converts to nothing.
    if (colorspace.isValid())
        picture.setColorSpace(colorspace);
    if (picture.colorSpace() == target) {
        qInfo() << "Using base colorspace:" << target;
        return picture;
    }
    qInfo() << "Converting colorspace:" << picture.colorSpace() << "=>" << target;
    QImage result = picture.convertedToColorSpace(target);
    if (result.isNull()) {
        qWarning() << "Failed to convert image to monitor colorspace" << picture.colorSpace() << target;
        return picture;
    }
    return result;
}
