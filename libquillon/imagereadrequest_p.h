#pragma once

#include "rawdecoder.h"

#include <imagedata.h>
#include <texiftoolmetadata.h>

#include <OpenImageIO/imageio.h>

#include <QString>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

class LensCorrection;
class TRawData;

/// Everything one read of TImageReaderWorker builds and hands on; made fresh per request.
struct ImageReadRequest {
    ImageReadRequest(QString path, const QVariantMap &metadata, QVariantMap options) :
        path(std::move(path)), metadata(metadata), options(std::move(options)) {}

    QString path;
    TExifToolMetadata metadata;
    QVariantMap options;

    std::shared_ptr<ImageData> image = std::make_shared<ImageData>();
    std::shared_ptr<TRawData> raw;
    std::shared_ptr<LensCorrection> lensCorrection;
    QVariantMap colorInfo;

    /// Open until the read ends; the raw branch reads the decoder's data from it.
    std::unique_ptr<OIIO::ImageInput> input;
    /// The decode of a raw file (made for raw files only); its LibRaw data lives as long as
    /// the request.
    std::unique_ptr<RawDecoder> rawDecoder;
    /// Decoded by the image library's raw reader.
    bool rawFile = false;
    /// The file ends before the picture data it describes.
    bool endsEarly = false;
    /// The pixels were turned into sRGB while reading (CMYK sources).
    bool convertedToSrgb = false;
    /// Decoded as the undemosaiced sensor mosaic for the system's own raw pipeline.
    bool rawPipeline = false;

    /// A raw file developed by the image library's raw reader is already turned upright.
    bool turnedByRawReader() const { return rawFile && !rawPipeline; }
};

/// A failure of a read with the text that the reader shows.
class ImageReadError : public std::runtime_error {
public:
    explicit ImageReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

/// Text of a failure whose exception carries no message of its own.
inline QString unknownErrorText() {
    return QStringLiteral("Unknown error");
}

/// Runs one stage of a read; any exception leaves it as an ImageReadError whose text is the
/// stage's prefix followed by the exception's message.
template <typename Stage> void runReadStage(const QString &prefix, Stage &&stage) {
    try {
        stage();
    } catch (const std::exception &e) { // cv::Exception included
        const QString message = QString::fromUtf8(e.what());
        throw ImageReadError(prefix + (message.isEmpty() ? unknownErrorText() : message));
    } catch (...) {
        throw ImageReadError(prefix + unknownErrorText());
    }
}

/// Reading configuration of the image library: acts on its raw reader, ignored by the others.
OIIO::ImageSpec getImageReaderConfig(bool rawPipeline);
