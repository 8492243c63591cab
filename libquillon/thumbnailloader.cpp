#include "thumbnailloader.h"

#include "timageutils.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <QFile>
#include <QImageReader>
#include <QTransform>
#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

namespace {
// LibRaw's flip codes as orientations of the image file format.
int orientationOfFlip(int flip) {
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

using MemImagePtr = std::unique_ptr<libraw_processed_image_t, decltype(&LibRaw::dcraw_clear_mem)>;

QImage imageOfMemImage(const libraw_processed_image_t *image) {
    if (image->type == LIBRAW_IMAGE_JPEG)
        return QImage::fromData(image->data, static_cast<int>(image->data_size));
    if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8)
        return {};
    return QImage(image->data, image->width, image->height, image->width * 3, QImage::Format_RGB888).copy();
}
} // namespace

QImage ThumbnailLoader::load(const QString &path, int maxSide) {
    // Qt's TIFF reader would show a TIFF-based raw file's small first picture, so raw files
    // go to LibRaw first.
    const bool raw = TImageUtils::isRawFile(path);
    QImage image = raw ? readRaw(path, maxSide) : readWithQt(path, maxSide);
    if (image.isNull())
        image = raw ? readWithQt(path, maxSide) : readRaw(path, maxSide);
    if (image.isNull())
        image = readWithOiio(path);
    if (image.isNull())
        return {};
    if (image.width() > maxSide || image.height() > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage ThumbnailLoader::readWithQt(const QString &path, int maxSide) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

QImage ThumbnailLoader::readRaw(const QString &path, int maxSide) {
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return {};
    const int orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    int code = raw->unpack_thumb();
    if (code == LIBRAW_SUCCESS) {
        MemImagePtr thumb(raw->dcraw_make_mem_thumb(&code), &LibRaw::dcraw_clear_mem);
        if (thumb) {
            const QImage image = imageOfMemImage(thumb.get());
            // A preview much smaller than asked for would show as a blur; it is developed
            // instead. An embedded preview is stored as the sensor lies.
            if (!image.isNull() && std::max(image.width(), image.height()) * 2 >= maxSide)
                return upright(image, orientation);
        }
    }
    // No usable preview: a quick half-size development of the raw data.
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        return {};
    MemImagePtr developed(raw->dcraw_make_mem_image(&code), &LibRaw::dcraw_clear_mem);
    // The developed image is already turned by LibRaw.
    return developed ? imageOfMemImage(developed.get()) : QImage();
}

QImage ThumbnailLoader::readWithOiio(const QString &path) {
    OIIO::ImageBuf source(QFile::encodeName(path).toStdString());
    if (!source.read(0, 0, true, OIIO::TypeDesc::UINT8))
        return {};
    const OIIO::ImageSpec &spec = source.spec();
    if (spec.nchannels < 1)
        return {};
    // Grey, grey with alpha and colour with alpha all become plain RGB.
    const int channels[3] = {0, spec.nchannels >= 3 ? 1 : 0, spec.nchannels >= 3 ? 2 : 0};
    const OIIO::ImageBuf rgb = OIIO::ImageBufAlgo::channels(source, 3, channels);
    QImage image(spec.width, spec.height, QImage::Format_RGB888);
    if (!rgb.get_pixels(OIIO::ROI(0, spec.width, 0, spec.height, 0, 1, 0, 3), OIIO::TypeDesc::UINT8,
                        image.bits(), OIIO::AutoStride, image.bytesPerLine()))
        return {};
    return upright(image, spec.get_int_attribute("Orientation", 1));
}

QImage ThumbnailLoader::upright(const QImage &image, int orientation) {
    QImage result = image;
    if (orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7)
        result = result.mirrored(true, false);
    static const int turns[9] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
    if (orientation >= 1 && orientation <= 8 && turns[orientation] != 0)
        result = result.transformed(QTransform().rotate(turns[orientation]));
    return result;
}
