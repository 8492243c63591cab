#pragma once

#include <QColorSpace>
#include <QImage>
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

private:
    /// The image as a 16-bit RGBA picture, scaled to fitSize when asked, and converted from
    /// colorspace into target when they differ (unconverted when that fails).
    static QImage convertedPicture(const ImageData &image, const QColorSpace &colorspace,
                                   const QColorSpace &target, QSize fitSize);
};
