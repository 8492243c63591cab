#include "timagereaderworker.h"

#include "imagereadrequest_p.h"
#include "rawpipelinedecision.h"

#include <QColorSpace>
#include <QDebug>
#include <QFile>
#include <QRect>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>

namespace {

/// Whether developRawFile develops the undemosaiced sensor mosaic of the system's own raw
/// pipeline. It does not: every raw file is developed by the image library's raw reader
/// (demosaiced, sRGB, turned by the file's own orientation), whatever the decision allows.
constexpr bool kRawBranchDevelopsMosaic = false;

QString buildUid(const QString &filePath, const QVariantMap &options) {
    QString uid = filePath;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        uid += QLatin1Char('-') + it.key() + QLatin1Char('=') + it.value().toString();
    return uid;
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
        map.insert(QStringLiteral("uid"), buildUid(filePath, options));
        map.insert(QStringLiteral("filepath"), filePath);
        map.insert(QStringLiteral("image"), QVariant::fromValue(request.image));
        map.insert(QStringLiteral("metadata"), metadata);
        map.insert(QStringLiteral("raw"), QVariant::fromValue(request.raw));
        map.insert(QStringLiteral("colorInfo"), request.colorInfo);
        map.insert(QStringLiteral("lenscorrection"), QVariant::fromValue(request.lensCorrection));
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
    runReadStage(QStringLiteral("Exception while converting image: "), [&] { handleColor(request); });
    request.input->close();
    request.input.reset();
}

void TImageReaderWorker::openImage(ImageReadRequest &request) {
    if (!QFile::exists(request.path))
        throw ImageReadError(QStringLiteral("File does not exist"));

    const bool pipeline = canOpenInRAWPipeline(request.path, request.metadata);
    qInfo() << "Can open in RAW pipeline:" << pipeline;
    request.rawPipeline = pipeline && kRawBranchDevelopsMosaic;
    const OIIO::ImageSpec config = getImageReaderConfig(request.rawPipeline);

    request.input = OIIO::ImageInput::open(QFile::encodeName(request.path).toStdString(), &config);
    if (!request.input) {
        const QString text = QString::fromStdString(OIIO::geterror());
        qCritical() << "Could not open file:" << request.path;
        qCritical() << "Open image failed with nullptr:" << text;
        throw ImageReadError(QStringLiteral("Could not read image: ") + text);
    }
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

    ImageData &image = *request.image;
    // A grey plane with alpha is read beside the image and spread into colour and alpha.
    cv::Mat greyAlpha;
    if (channels == 2) {
        greyAlpha.create(spec.height, spec.width, CV_16UC2);
        image.reserve(spec.width, spec.height, CV_16UC4);
    } else {
        image.reserve(spec.width, spec.height, CV_MAKETYPE(CV_16U, channels));
    }
    emit statusChanged(QStringLiteral("Reading image data"));
    void *target = channels == 2 ? static_cast<void *>(greyAlpha.data) : static_cast<void *>(image.ptr());
    // A decoder that hits the end of a truncated file reports it but still fills the image.
    const bool read = request.input->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT16, target);
    if (!read || request.input->has_error()) {
        qCritical() << "Read image did not succeed";
        qCritical() << "Image library error:" << QString::fromStdString(request.input->geterror());
        throw ImageReadError(QStringLiteral("Image is not supported"));
    }
    if (channels == 2) {
        cv::Mat rgba(image.mat());
        const int fromTo[] = {0, 0, 0, 1, 0, 2, 1, 3};
        cv::mixChannels(&greyAlpha, 1, &rgba, 1, fromTo, 4);
        request.colorInfo.insert(QStringLiteral("grayscale"), true);
    }
    image.readFinished();
}

void TImageReaderWorker::developRawFile(ImageReadRequest &request) {
    emit statusChanged(QStringLiteral("Parsing RAW data"));
    const bool applyProfile = request.options.value(QStringLiteral("applyCameraProfile")).toBool();
    qInfo() << "Applying camera profile to loaded image:" << applyProfile;
    // A camera profile works on the decode's raw data; without raw data no profile applies.
    if (applyProfile && !request.raw)
        qWarning() << "Could not apply camera profile";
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
    }
    qInfo() << "Done cropping";
}

void TImageReaderWorker::handleColor(ImageReadRequest &request) {
    emit statusChanged(QStringLiteral("Setting colorspace information"));
    ImageData &image = *request.image;
    if (image.channels() == 1) {
        image.cvtColor(cv::COLOR_GRAY2BGR);
        request.colorInfo.insert(QStringLiteral("grayscale"), true);
    }
    QColorSpace colorSpace = request.metadata.colorSpace();
    if (!colorSpace.isValid()) {
        qWarning() << "Invalid input color space, using sRGB instead";
        colorSpace = QColorSpace(QColorSpace::SRgb);
    }
    image.setColorSpace(colorSpace);
    qInfo() << "Setting input image ICC profile to: " << image.colorSpace().description();
}
