#include "qimageviewworker.h"

#include <benchmark/elapsedtime.h>
#include <cvutils.h>
#include <imagedata.h>
#include <macutils.h>

#include <QDebug>
#include <QImage>

using benchmark::ElapsedTime;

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
    QImage picture = CvUtils::matToQImage(image->fullMat(true), QImage::Format_RGBA64);
    picture.setColorSpace(image->colorSpace());
    if (fitSize.width() > 0 && fitSize.height() > 0)
        picture = picture.scaled(fitSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    auto start = ElapsedTime::Clock::now();
    picture.setColorSpace(colorspace);
    const QColorSpace target = targetColorSpace(MacUtils::getMonitorColorSpace());
    QImage result = picture;
    if (picture.colorSpace() == target) {
        qInfo() << "Using base colorspace:" << target;
    } else {
        qInfo() << "Converting colorspace:" << picture.colorSpace() << "=>" << target;
        result = picture.convertedToColorSpace(target);
        if (result.isNull()) {
            qWarning() << "Failed to convert image to monitor colorspace" << picture.colorSpace() << target;
            result = picture;
        }
    }
    qDebug().noquote() << "[Benchmark] Color conversion took:" << ElapsedTime::since(start).toString(false);

    start = ElapsedTime::Clock::now();
    const QPixmap pixmap = QPixmap::fromImage(result);
    emit pixmapGenerated(pixmap);
    qDebug().noquote() << "[Benchmark] Pixmap conversion took:" << ElapsedTime::since(start).toString(false);
}
