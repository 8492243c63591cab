/*
 * Moves pixels between cv::Mat and QImage, mostly by wrapping memory instead of copying it, and
 * adds a depth conversion and a noise test. Because buffers are shared, ownership matters: an
 * image made here holds a matrix header, while a matrix made from an image only borrows the
 * image's memory.
 */
#include "cvutils.h"

#include "imagedata.h"

#include <benchmark/elapsedtime.h>

#include <QDebug>

#include <opencv2/imgproc.hpp>

namespace {

// Cleanup of a wrapping QImage: drops the matrix header that keeps the pixels alive.
void deleteMat(void *info) {
    delete static_cast<cv::Mat *>(info);
}

} // namespace

namespace CvUtils {

QImage matToQImage(const cv::Mat &colour, cv::Mat &alpha) {
    if (colour.empty()) {
        qWarning() << "Cannot convert an empty mat to an image";
        return QImage();
    }
    const auto start = benchmark::ElapsedTime::Clock::now();
    cv::Mat rgba;
    if (alpha.empty()) {
        qInfo() << "No alpha mat needed, using generic RGB -> RGBA conversion";
        // Only a fourth channel is added, filled with 1.0 for float data; the order of the first
        // three stays as it is, whichever order the caller uses.
        cv::cvtColor(colour, rgba, cv::COLOR_BGR2BGRA);
    } else {
        if (alpha.rows != colour.rows || alpha.cols != colour.cols) {
            qWarning() << "Alpha mat is different size, using generic upscaling to make it merge.";
            cv::resize(alpha, alpha, colour.size(), 0, 0, cv::INTER_LINEAR);
        }
        rgba = mergeRgbAlpha(colour, alpha);
    }
    qInfo() << "[Benchmark] Time to convert mat to 4 channel:"
            << benchmark::ElapsedTime::since(start).toString(false);
    return matToQImage(rgba, QImage::Format_RGBA32FPx4);
}

QImage matToQImage(const cv::Mat &mat, QImage::Format format) {
    if (mat.empty())
        return QImage();
    // Copying the header raises the pixel buffer's reference count, so the caller may drop its own
    // matrix. A matrix that merely wraps foreign memory has no such count, and that memory must
    // outlive the image.
    auto *keeper = new cv::Mat(mat); // owned by the image, released by deleteMat
    return QImage(keeper->data, keeper->cols, keeper->rows, qsizetype(keeper->step[0]), format, &deleteMat,
                  keeper);
}

bool qimageToMat(QImage &image, cv::Mat &colour, cv::Mat &alpha) {
    const cv::Mat header = qimageToMat(image);
    if (header.empty())
        return false;
    splitRgbAlpha(header, colour, alpha);
    return true;
}

cv::Mat qimageToMat(QImage &image) {
    if (image.isNull()) {
        qCritical() << "Image is null, cannot convert to cv::Mat";
        return cv::Mat();
    }
    // The format is not checked: the image must already hold four floats, 16 bytes, per pixel.
    // bits() detaches a shared image first, hence the non-const parameter.
    return cv::Mat(image.height(), image.width(), CV_32FC4, image.bits(), size_t(image.bytesPerLine()));
}

void splitRgbAlpha(const cv::Mat &src, cv::Mat &colour, cv::Mat &alpha) {
    ImageData::splitRgbAlpha(src, colour, alpha);
}

cv::Mat mergeRgbAlpha(const cv::Mat &colour, const cv::Mat &alpha) {
    return ImageData::mergeRgbAlpha(colour, alpha);
}

namespace impl {
float getConversionFactor(int depth) {
    return ImageData::getConversionFactor(depth);
}
} // namespace impl

bool isLumaNoise(const cv::Mat &mat) {
    if (mat.empty() || mat.channels() != 3) {
        qWarning() << "Luma noise needs a three-channel image";
        return false;
    }
    cv::Mat yuv, laplacian;
    cv::cvtColor(mat, yuv, cv::COLOR_RGB2YUV);
    cv::Laplacian(yuv, laplacian, -1, 1, 1, 0, cv::BORDER_DEFAULT);
    // Means of 0.09, 0.01 and 0.01 give r = 4.5, and 4.5 x 0.25 = 1.125 passes. The constant
    // offset of the colour channels does not count, since the Laplacian cancels it.
    const cv::Scalar means = cv::mean(cv::abs(laplacian));
    const double r = means[0] / (means[1] + means[2]);
    return float(r * 0.25) > 1.0f; // NaN (a flat image) is false
}

cv::Mat convert(const cv::Mat &mat, int depth) {
    const int newDepth = CV_MAT_DEPTH(depth);
    const int type = CV_MAKETYPE(newDepth, mat.channels());
    // Here the result shares its pixels with mat, so writing to one changes the other.
    if (type == mat.type()) {
        qWarning() << "Ignoring attempt to convert mat to same type";
        return mat;
    }
    return ImageData::convertedDepth(mat, newDepth);
}

} // namespace CvUtils
