#pragma once

#include <QColorSpace>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include <memory>

class ImageData;

/// Turns an image into a pixmap in the monitor's colour space, on the thread of its
/// QImageView. Has no state; the image is only read.
class QImageViewWorker : public QObject {
    Q_OBJECT
public:
    explicit QImageViewWorker(QObject *parent = nullptr);

    /// The colour space the view converts into: the monitor's profile, or sRGB when that
    /// profile is not usable.
    static QColorSpace targetColorSpace(const QColorSpace &monitor);

signals:
    void pixmapGenerated(QPixmap pixmap);

public slots:
    /// fitSize with both sides positive scales the image to fit inside it.
    void generatePixmap(std::shared_ptr<ImageData> image, QColorSpace colorspace, QSize fitSize);
    void generatePixmap(std::shared_ptr<ImageData> image, QColorSpace colorspace);
};
