#include "timagereaderworker.h"

#include "cmykconversion.h"
#include "imagereadrequest_p.h"
#include "memorybudget.h"
#include "rawpipelinedecision.h"
#include "truncationcheck.h"

#include <imagedatakeys.h>
#include <imagefileinput.h>
#include <lenscorrection.h>
#include <texiftool.h>
#include <trawdata.h>

#include <QColorSpace>
#include <QDebug>
#include <QFile>
#include <QRect>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <exception>

namespace {

QString buildUid(const QString &filePath, const QVariantMap &options) {
    QString uid = filePath;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        uid += QLatin1Char('-') + it.key() + QLatin1Char('=') + it.value().toString();
    return uid;
}

/// Bytes of one strip of a read: large enough for the decoder to run at full speed.
constexpr qint64 kStripBytes = 16 * 1024 * 1024;

/// Widens 8-bit pixels to 16 bits (v * 257, so 255 stays full scale), rows in parallel.
void widenEightBit(const cv::Mat &from, cv::Mat &to) {
    parallelLoop(cv::Range(0, from.rows), [&](const cv::Range &rows) {
        cv::Mat part = to.rowRange(rows.start, rows.end);
        from.rowRange(rows.start, rows.end).convertTo(part, to.type(), 257.0);
    });
}

/// Ends a read that the image library could not decode.
[[noreturn]] void failRead(OIIO::ImageInput &input) {
    qCritical() << "Read image did not succeed";
    qCritical() << "Image library error:" << QString::fromStdString(input.geterror());
    throw ImageReadError(QStringLiteral("Image is not supported"));
}

/// Decodes the whole image into colour (and alpha, when given, from the last plane).
void readStrips(OIIO::ImageInput &input, bool eightBit, cv::Mat &colour, cv::Mat &alpha) {
    const OIIO::ImageSpec &spec = input.spec();
    const int channels = spec.nchannels;
    // An image that needs neither widening nor splitting is decoded where it ends up, in one
    // call that lets the image library decode in parallel.
    if (!eightBit && alpha.empty()) {
        if (!input.read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT16, colour.data, OIIO::AutoStride,
                              OIIO::stride_t(colour.step[0])))
            failRead(input);
        return;
    }
    // Otherwise it is decoded a strip of rows at a time, so that besides the image only one
    // strip is held; a tiled file's strips are whole rows of tiles.
    const OIIO::TypeDesc type = eightBit ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16;
    const qint64 rowBytes = qint64(spec.width) * channels * qint64(type.size());
    int rows = int(std::clamp<qint64>(kStripBytes / std::max<qint64>(rowBytes, 1), 1, spec.height));
    if (spec.tile_height > 0)
        rows = std::max(1, rows / spec.tile_height) * spec.tile_height;
    cv::Mat stored;
    cv::Mat wide;
    for (int top = 0; top < spec.height; top += rows) {
        const int bottom = std::min(spec.height, top + rows);
        stored.create(bottom - top, spec.width, CV_MAKETYPE(eightBit ? CV_8U : CV_16U, channels));
        const auto rowStride = OIIO::stride_t(stored.step[0]);
        const bool read = spec.tile_width > 0
                              ? input.read_tiles(0, 0, spec.x, spec.x + spec.width, spec.y + top,
                                                 spec.y + bottom, spec.z, spec.z + std::max(1, spec.depth), 0,
                                                 channels, type, stored.data, OIIO::AutoStride, rowStride)
                              : input.read_scanlines(0, 0, spec.y + top, spec.y + bottom, spec.z, 0, channels,
                                                     type, stored.data, OIIO::AutoStride, rowStride);
        if (!read)
            failRead(input);
        cv::Mat target = colour.rowRange(top, bottom);
        // 8-bit files are decoded as stored and widened here on all cores: the image library
        // widens on the decoding thread, which costs more than the decode itself. Both give
        // v * 257 exactly.
        if (alpha.empty()) {
            widenEightBit(stored, target);
            continue;
        }
        cv::Mat sixteen = stored;
        if (eightBit) {
            wide.create(stored.size(), CV_MAKETYPE(CV_16U, channels));
            widenEightBit(stored, wide);
            sixteen = wide;
        }
        // Grey or colour planes into the colour matrix, the last plane into alpha.
        cv::Mat planes[] = {target, alpha.rowRange(top, bottom)};
        const int greyAlpha[] = {0, 0, 0, 1, 0, 2, 1, 3};
        const int colourAlpha[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(&sixteen, 1, planes, 2, channels == 2 ? greyAlpha : colourAlpha, 4);
    }
}

} // namespace

OIIO::ImageSpec getImageReaderConfig(bool rawPipeline) {
    OIIO::ImageSpec config;
    config.attribute("raw:use_camera_wb", 1);
    config.attribute("raw:use_camera_matrix", 1);
    config.attribute("raw:Demosaic", rawPipeline ? "none" : "AHD");
    config.attribute("raw:ColorSpace", rawPipeline ? "raw" : "sRGB");
    config.attribute("raw:highlight", 2);
    config.attribute("raw:user_flip", rawPipeline ? 0 : -1);
    return config;
}

TImageReaderWorker::TImageReaderWorker(QObject *parent) : QObject(parent) {}

TImageReaderWorker::~TImageReaderWorker() = default;

void TImageReaderWorker::prepareMetadataRead(QString filePath) {
    // A read of the same path may follow at any moment; its metadata must be the only one
    // announced as read.
    TExifTool *exifTool = getExiftool();
    m_preparing = true;
    exifTool->readMetadata(filePath);
    m_preparing = false;
}

void TImageReaderWorker::readMetadata(QString filePath) {
    getExiftool()->readMetadata(filePath);
}

TExifTool *TImageReaderWorker::getExiftool() {
    // Made here, on first use: starting the embedded ExifTool takes a good part of a second,
    // which the thread that asked for the image must not wait for.
    if (!m_exiftool) {
        m_exiftool = std::make_unique<TExifTool>();
        connect(m_exiftool.get(), &TExifTool::readFinished, this,
                [this](const QString &filePath, const QVariantMap &metadata) {
                    if (m_preparing)
                        emit metadataPrepared(filePath, metadata);
                    else
                        emit metadataRead(filePath, metadata);
                });
    }
    return m_exiftool.get();
}

bool TImageReaderWorker::canOpenInRAWPipeline(const QString &path, const TMetadata &metadata) const {
    return decideRawPipeline(path, metadata);
}

void TImageReaderWorker::loadImage(QString filePath, QVariantMap metadata) {
    loadImage(std::move(filePath), std::move(metadata), QVariantMap());
}

void TImageReaderWorker::loadImage(QString filePath, QVariantMap metadata, QVariantMap options) {
    qInfo() << "Loading image with metadata";
    emit statusChanged(QStringLiteral("Preparing to read image"));
    try {
        ImageReadRequest request(filePath, metadata, options);
        const QString exiftoolError = QStringLiteral("ExifTool:Error");
        if (request.metadata.hasKey(exiftoolError)) {
            const QString text = request.metadata.getKey(exiftoolError).toString();
            qWarning() << "Exiftool read error:" << text;
            emit error(QStringLiteral("Cannot read image: ") + text, filePath);
            return;
        }
        readImage(request);
        if (request.image->empty()) {
            emit error(QStringLiteral("Cannot read image: Image read returned empty image."), filePath);
            return;
        }
        QVariantMap map;
        map.insert(ImageDataKeys::kUid, buildUid(filePath, options));
        map.insert(ImageDataKeys::kFilepath, filePath);
        map.insert(ImageDataKeys::kImage, QVariant::fromValue(request.image));
        map.insert(ImageDataKeys::kMetadata, metadata);
        map.insert(ImageDataKeys::kRaw, QVariant::fromValue(request.raw));
        map.insert(ImageDataKeys::kColorInfo, request.colorInfo);
        map.insert(ImageDataKeys::kLensCorrection, QVariant::fromValue(request.lensCorrection));
        if (request.raw && request.raw->isValid() && !request.raw->libdrumlin().cameraWhiteBalanceKnown()) {
            const QString note = QStringLiteral("The camera's white balance could not be read");
            qWarning() << note << filePath;
            map.insert(ImageDataKeys::kReadNote, note);
        }
        if (request.endsEarly) {
            qWarning() << "Read image is incomplete:" << filePath << TruncationCheck::endsEarlyText();
            map.insert(ImageDataKeys::kReadWarning, TruncationCheck::endsEarlyText());
        }
        emit statusChanged(QStringLiteral("Image data read"));
        emit imageLoaded(map);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        emit error(message.isEmpty() ? QStringLiteral("Cannot read image: ") + unknownErrorText() : message,
                   filePath);
    } catch (...) {
        emit error(QStringLiteral("Cannot read image: ") + unknownErrorText(), filePath);
    }
}

void TImageReaderWorker::readImage(ImageReadRequest &request) {
    emit statusChanged(QStringLiteral("Opening image"));
    openImage(request);
    if (!request.turnedByRawReader())
        runReadStage(QStringLiteral("Exception while handling image orientation: "),
                     [&] { handleOrientation(request); });
    runReadStage(QStringLiteral("Exception while handling image cropping: "),
                 [&] { handleCropping(request); });
    runReadStage(QStringLiteral("Exception while applying lens correction: "),
                 [&] { handleLensCorrection(request); });
    runReadStage(QStringLiteral("Exception while converting image: "), [&] { handleColor(request); });
    request.input->close();
    request.input.reset();
}

void TImageReaderWorker::openImage(ImageReadRequest &request) {
    if (!QFile::exists(request.path))
        throw ImageReadError(QStringLiteral("File does not exist"));

    request.rawPipeline = canOpenInRAWPipeline(request.path, request.metadata);
    qInfo() << "Can open in RAW pipeline:" << request.rawPipeline;
    const OIIO::ImageSpec config = getImageReaderConfig(request.rawPipeline);

    QString text;
    request.input = openImageInput(request.path, &config, &text);
    if (!request.input) {
        qCritical() << "Could not open file:" << request.path;
        qCritical() << "Open image failed with nullptr:" << text;
        throw ImageReadError(QStringLiteral("Could not read image: ") + text);
    }
    request.endsEarly = TruncationCheck::endsEarly(request.path);
    readPixels(request);
    if (request.rawFile)
        developRawFile(request);
}

void TImageReaderWorker::readPixels(ImageReadRequest &request) {
    const OIIO::ImageSpec spec = request.input->spec();
    if (spec.image_bytes() == 0) {
        qCritical() << "Image read was empty";
        throw ImageReadError(QStringLiteral("Read image, but contents were empty"));
    }
    const int channels = spec.nchannels;
    if (channels < 1 || channels > 4) {
        qCritical() << "Unsupported amount of channels in image:" << channels;
        throw ImageReadError(QStringLiteral("Unsupported amount of channels in image: %1").arg(channels));
    }
    request.rawFile = request.input->format_name() == std::string("raw");
    qInfo() << "Image spec:" << spec.width << spec.height << channels << "Raw:" << request.rawFile;
    if (request.rawFile) {
        decodeRawPixels(request);
        return;
    }
    if (CmykConversion::isCmyk(spec)) {
        readCmykPixels(request);
        return;
    }

    const bool eightBit = spec.format == OIIO::TypeDesc::UINT8 && spec.channelformats.empty();
    const bool alpha = channels == 2 || channels == 4;
    const int colourChannels = channels == 1 ? 1 : 3;
    // What the read holds at its peak: the delivered 16-bit colour and alpha, and what a
    // decoder may keep of the whole image (progressive and interlaced files).
    const double need = double(spec.width) * spec.height *
                        (2.0 * (colourChannels + (alpha ? 1 : 0)) + double(channels) * (eightBit ? 1 : 2));
    const QString refusal = MemoryBudget::refusal(need, spec.width, spec.height);
    if (!refusal.isEmpty()) {
        qCritical() << "Refusing to read" << request.path << refusal;
        throw ImageReadError(refusal);
    }

    ImageData &image = *request.image;
    image.reserve(spec.width, spec.height, CV_MAKETYPE(CV_16U, colourChannels));
    cv::Mat colour = image.mat();
    cv::Mat alphaPlane = alpha ? cv::Mat(spec.height, spec.width, CV_16UC1) : cv::Mat();
    emit statusChanged(QStringLiteral("Reading image data"));
    try {
        readStrips(*request.input, eightBit, colour, alphaPlane);
        // A decoder that hits the end of a truncated file reports it but still fills the image.
        if (request.input->has_error())
            failRead(*request.input);
    } catch (const ImageReadError &) {
        // The decoder's own words for a picture cut short say less than this.
        if (request.endsEarly)
            throw ImageReadError(TruncationCheck::endsEarlyText());
        throw;
    }
    if (alpha)
        image = ImageData(colour, alphaPlane);
    if (channels == 2)
        request.colorInfo.insert(ImageDataKeys::kGrayscale, true);
}

void TImageReaderWorker::readCmykPixels(ImageReadRequest &request) {
    const OIIO::ImageSpec &spec = request.input->spec();
    // The separations at 16 bits, beside the 16-bit colour they are turned into.
    const QString refusal =
        MemoryBudget::refusal(double(spec.width) * spec.height * (8 + 6), spec.width, spec.height);
    if (!refusal.isEmpty()) {
        qCritical() << "Refusing to read" << request.path << refusal;
        throw ImageReadError(refusal);
    }
    emit statusChanged(QStringLiteral("Reading image data"));
    const OIIO::ParamValue *profile = spec.find_attribute("ICCProfile");
    const QByteArray icc =
        profile ? QByteArray(static_cast<const char *>(profile->data()), int(profile->datasize()))
                : QByteArray();
    bool inverted = false;
    QString error;
    const cv::Mat separations = CmykConversion::readSeparations(request.path, inverted, error);
    const cv::Mat rgb =
        separations.empty() ? cv::Mat() : CmykConversion::toSrgb(separations, inverted, icc, error);
    if (rgb.empty()) {
        qCritical() << "Cannot read CMYK image" << request.path << error;
        throw ImageReadError(request.endsEarly ? TruncationCheck::endsEarlyText()
                                               : QStringLiteral("Image is not supported"));
    }
    *request.image = ImageData(rgb, cv::Mat());
    request.convertedToSrgb = true;
}

void TImageReaderWorker::decodeRawPixels(ImageReadRequest &request) {
    // The image library only names the format: LibRaw decodes the file once, so that the raw
    // data describes the very pixels that were read.
    emit statusChanged(QStringLiteral("Reading image data"));
    request.rawDecoder = std::make_unique<RawDecoder>();
    RawDecoder &decoder = *request.rawDecoder;
    if (!decoder.decode(request.path, request.rawPipeline, *request.image)) {
        qCritical() << "Read image did not succeed";
        qCritical() << "Image library error:" << decoder.error();
        if (decoder.refusedForMemory())
            throw ImageReadError(decoder.error());
        // LibRaw also meets the end of some complete files, so only a failed decode is taken
        // to have run out of data.
        const bool endsEarly = request.endsEarly || decoder.endedEarly();
        throw ImageReadError(endsEarly ? TruncationCheck::endsEarlyText()
                                       : QStringLiteral("Image is not supported"));
    }
    // A file without a colour-filter mosaic is developed by LibRaw whatever was decided.
    request.rawPipeline = request.rawPipeline && decoder.isMosaic();
}

void TImageReaderWorker::developRawFile(ImageReadRequest &request) {
    emit statusChanged(QStringLiteral("Parsing RAW data"));
    const libraw_data_t *data = request.rawDecoder->data();
    qInfo() << "RAW file loaded:" << data->idata.filters;
    request.raw = std::make_shared<TRawData>(data, request.metadata, request.rawPipeline);
    request.raw->parse(request.metadata);

    cv::Mat matrix = request.image->mat();
    if (request.rawPipeline) {
        matrix = request.raw->bayer2rgb(matrix);
        if (matrix.empty())
            throw ImageReadError(QStringLiteral("Cannot read image: Invalid RAW data"));
    }
    const bool applyProfile = request.options.value(ImageDataKeys::kApplyCameraProfile).toBool();
    qInfo() << "Applying camera profile to loaded image:" << applyProfile;
    if (applyProfile) {
        emit statusChanged(QStringLiteral("Applying camera profile"));
        if (!request.raw->applyCameraProfile(matrix, request.metadata))
            qWarning() << "Could not apply camera profile";
    }
    // The developed matrix becomes the image; it is new, so sharing it copies nothing.
    *request.image = ImageData(matrix, cv::Mat());
    // The raw data holds its own copy of what it needs: LibRaw's buffers go before the
    // lens correction adds its maps.
    request.rawDecoder.reset();
}

void TImageReaderWorker::handleOrientation(ImageReadRequest &request) {
    const int orientation = request.metadata.orientation();
    if (orientation == 1)
        return;
    emit statusChanged(QStringLiteral("Handling image orientation"));
    request.image->rotate(orientation);
}

void TImageReaderWorker::handleCropping(ImageReadRequest &request) {
    ImageData &image = *request.image;
    const int width = image.width();
    const int height = image.height();
    QPoint origin = request.metadata.cropOrigin();
    const QSize size = request.metadata.cropSize();
    if (origin == QPoint(-1, -1))
        origin = QPoint((width - size.width()) / 2, (height - size.height()) / 2);
    if (size.width() < 1 || size.height() < 1)
        return;
    const QRect rect(origin, size);
    if (rect.x() < 0 || rect.y() < 0 || rect.x() + rect.width() > width ||
        rect.y() + rect.height() > height) {
        qWarning() << "Invalid crop size:" << size << origin << width << height;
    } else {
        qInfo() << "Cropping:" << width << height << "=>" << origin << size;
        emit statusChanged(QStringLiteral("Handling image cropping"));
        image.crop(cv::Rect(rect.x(), rect.y(), rect.width(), rect.height()), false);
        if (request.raw && request.raw->isValid()) {
            // The raw data holds one cell per 2x2 block of the mosaic.
            const cv::Rect cells(rect.x() / 2, rect.y() / 2, rect.width() / 2, rect.height() / 2);
            qInfo() << "Cropping bayer data" << cells.x << cells.y << cells.width << cells.height;
            request.raw->crop_bayerMargin(cells);
        }
    }
    qInfo() << "Done cropping";
}

void TImageReaderWorker::handleLensCorrection(ImageReadRequest &request) {
    const bool apply = request.options.value(ImageDataKeys::kApplyLensCorrection).toBool();
    if (!apply || !request.raw || !request.raw->isValid())
        return;
    emit statusChanged(QStringLiteral("Correcting lens distortion"));
    ImageData &image = *request.image;
    const QSize size = image.size();
    auto correction = std::make_shared<LensCorrection>(request.metadata, size);
    // Without camera or lens nothing was corrected, and the map must not claim otherwise.
    if (!correction->isInitialized())
        return;
    cv::Mat matrix = image.mat();
    correction->apply(matrix, size, QRect());
    image.cloneFrom(matrix);
    request.lensCorrection = correction;
}

void TImageReaderWorker::handleColor(ImageReadRequest &request) {
    emit statusChanged(QStringLiteral("Setting colorspace information"));
    ImageData &image = *request.image;
    if (image.channels() == 1) {
        image.cvtColor(cv::COLOR_GRAY2BGR);
        request.colorInfo.insert(ImageDataKeys::kGrayscale, true);
    }
    QColorSpace colorSpace =
        request.convertedToSrgb ? QColorSpace(QColorSpace::SRgb) : request.metadata.colorSpace();
    if (!colorSpace.isValid()) {
        qWarning() << "Invalid input color space, using sRGB instead";
        colorSpace = QColorSpace(QColorSpace::SRgb);
    }
    image.setColorSpace(colorSpace);
    qInfo() << "Setting input image ICC profile to: " << image.colorSpace().description();
}
