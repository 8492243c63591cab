/*
 * Encodes the pixels of one export request into a file and reports the outcome by signal. The
 * write slot chooses the branch by format: DNG goes to writeDng, and other formats go through
 * writeOiio to the static writePixels, which hands JPEG to a libjpeg writer and the rest to
 * OpenImageIO. The pixel writers answer with an error text, empty on success, and writeOiio turns
 * it into writeFinished or writeError. While they run, they call progressCallback, which finds the
 * output object through a map and answers true to stop the write. setFormat has to be called
 * before write, which reads the format once.
 */
#include "timagewriteroutput.h"

#include "checkedfileproxy.h"
#include "dngwriter.h"
#include "jpegwriter.h"

#include <imagedata.h>
#include <imagedatakeys.h>
#include <texiftoolmetadata.h>
#include <trawdata.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <OpenImageIO/imageio.h>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Keys of the callback map: write fills it and progressCallback reads it back, so both must use
// the same two.
const QString kOutputKey = QStringLiteral("output");
const QString kThisKey = QStringLiteral("this");

// Describes the samples in memory, not those in the file. Other depths, such as CV_16S or CV_64F,
// come out as UNKNOWN, which writePixels refuses.
OIIO::TypeDesc typeOfDepth(int depth) {
    switch (depth) {
    case CV_8U:
        return OIIO::TypeDesc::UINT8;
    case CV_16U:
        return OIIO::TypeDesc::UINT16;
    case CV_32F:
        return OIIO::TypeDesc::FLOAT;
    default:
        return OIIO::TypeDesc::UNKNOWN;
    }
}

/// The output's error text, else the process-wide one; both are cleared.
QString lastError(OIIO::ImageOutput *out) {
    std::string text = out ? out->geterror(true) : std::string();
    // Fetched even when the output has its own text, because a message left behind would be blamed
    // for a later failure.
    const std::string global = OIIO::geterror(true);
    if (text.empty())
        text = global;
    return QString::fromStdString(text);
}

/// One grey channel from the colour planes (channel 0 red).
cv::Mat greyOf(const cv::Mat &colour) {
    // The result shares its pixels with the image here, so callers must not write into it.
    if (colour.channels() == 1)
        return colour;
    cv::Mat grey;
    // The weights are 0.299, 0.587 and 0.114 for red, green and blue, so channel order matters: an
    // 8-bit pure red (255, 0, 0) becomes 76.
    cv::cvtColor(colour, grey, colour.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    return grey;
}

/// The pixels as the file gets them: a view of the crop when nothing needs merging, else a
/// new matrix with grey and/or alpha planes.
cv::Mat pixelsToWrite(const ImageData &image, bool grayscale, bool keepAlpha) {
    const cv::Mat colour = image.mat();
    if (grayscale) {
        const cv::Mat grey = greyOf(colour);
        if (!keepAlpha)
            return grey;
        cv::Mat greyAlpha;
        // The planes must agree in size and depth, else merge throws; writePixels catches that and
        // reports it as a failed save.
        cv::merge(std::vector<cv::Mat>{grey, image.alphaMat()}, greyAlpha);
        return greyAlpha;
    }
    if (!keepAlpha)
        return colour;
    return image.fullMat(false);
}

/// JPEG goes through our own libjpeg writer: OpenImageIO's ends the whole process on a write
/// error (a full disk), taking every other output and the rest of a batch with it.
QString writeJpeg(const ImageData &image, bool grayscale, const QVariantMap &saveOptions, const QString &path,
                  bool (*progress)(void *, float), void *progressData) {
    qInfo() << "Writing JPEG" << path;
    // O_TRUNC empties a file that already stands at path, and O_CLOEXEC keeps the descriptor out
    // of child processes that are started meanwhile.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, since the logging below may change errno.
        const int error = errno;
        qCritical() << "Failed to open path at:" << path << QString::fromLocal8Bit(std::strerror(error));
        return error == ENOSPC ? QString::fromLocal8Bit(std::strerror(error))
                               : QStringLiteral("Cannot open output file");
    }
    JpegWriter writer(saveOptions);
    bool written = false;
    try {
        // Alpha is left out because JPEG cannot store it.
        written = writer.write(fd, pixelsToWrite(image, grayscale, false), progress, progressData);
    } catch (const std::exception &e) {
        ::close(fd);
        qCritical() << "Cannot save file due to exception:" << e.what();
        return QStringLiteral("Cannot save file");
    }
    const int failure = writer.writeFailure();
    // The system may report a failed write only at close, so a close that fails counts as a failed
    // file.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // The writer's own failure comes first, as it is the earlier cause. With neither a write
        // nor a close error the value is 0, and the general message is used.
        const int systemError = failure != 0 ? failure : (closed ? 0 : errno);
        qCritical() << "Write image did not succeed:" << (written ? QString() : writer.error())
                    << (systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : QString());
        return systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                : QStringLiteral("Cannot save file");
    }
    return QString();
}

} // namespace

TImageWriterOutput::TImageWriterOutput(std::shared_ptr<ImageData> image, QString inputPath,
                                       QString outputPath, QVariantMap imageData, QVariantMap saveOptions,
                                       CancelQuery cancelQuery, QObject *parent) :
    QObject(parent),
    m_image(std::move(image)), m_inputPath(std::move(inputPath)), m_outputPath(std::move(outputPath)),
    m_imageData(std::move(imageData)), m_saveOptions(std::move(saveOptions)),
    m_cancelQuery(std::move(cancelQuery)) {}

void TImageWriterOutput::write(const QString &path) {
    if (path != m_outputPath || m_written)
        return;
    // Set before the checks, so a request that fails still counts as the one write and is not
    // reported twice.
    m_written = true;
    if (!m_image || m_image->empty()) {
        qCritical() << "Attempting to save empty image to" << path;
        emit writeError(m_inputPath, path, QStringLiteral("Invalid image data (empty)"));
        return;
    }
    // Lives on this stack frame and is passed to the encoders by address, so it is valid only
    // until the branch below returns.
    QVariantMap callbackData{{kOutputKey, path}, {kThisKey, QVariant::fromValue(static_cast<void *>(this))}};
    const QString format = m_format.isEmpty() ? QFileInfo(path).suffix() : m_format;
    if (format.compare(QLatin1String("dng"), Qt::CaseInsensitive) == 0)
        writeDng(path, TExifToolMetadata(m_imageData.value(ImageDataKeys::kMetadata).toMap()), callbackData);
    else
        writeOiio(path, callbackData);
    // What is left of the output, naming it and copying the metadata on the writer's thread,
    // needs no pixels, and it may wait there behind other outputs.
    m_image.reset();
}

void TImageWriterOutput::writeDng(const QString &path, const TExifToolMetadata &metadata,
                                  QVariantMap &callbackData) {
    qInfo() << "Outputting to DNG";
    // A missing entry, or one of another type, gives a null pointer, which the check below
    // reports.
    const auto raw = m_imageData.value(ImageDataKeys::kRaw).value<std::shared_ptr<TRawData>>();
    if (!raw) {
        emit writeError(m_inputPath, path, QStringLiteral("Cannot save non-RAW image as DNG"));
        return;
    }
    try {
        // The image is shared with the caller and with other outputs of it being written at
        // the same time: the conversion works on a copy of the part that is written.
        const QColorSpace srgb(QColorSpace::SRgb);
        cv::Mat pixels = m_image->mat();
        if (m_image->colorSpace() != srgb) {
            // The clone gives the conversion its own buffer; mat() alone would let it alter the
            // shared pixels. An image already in sRGB skips the copy.
            ImageData converted(pixels.clone(), cv::Mat());
            // The pixels are in the source's colour space; without one in the metadata the
            // image's own tag is the best description of them.
            const QColorSpace source = metadata.colorSpace();
            converted.setColorSpace(source.isValid() ? source : m_image->colorSpace());
            converted.convertToColorSpace(srgb);
            pixels = converted.mat();
        }
        DNGWriter writer(raw, metadata, &progressCallback, &callbackData);
        // Connected before write, so that a report made during the write is passed on. The
        // connection ends with the writer.
        connect(&writer, &DNGWriter::missingCameraInfo, this, &TImageWriterOutput::missingCameraInfo);
        if (!writer.write(path, pixels)) {
            const QString reason = writer.systemError();
            emit writeError(m_inputPath, path,
                            reason.isEmpty() ? QStringLiteral("Cannot save file") : reason);
            return;
        }
    } catch (const std::exception &e) {
        qCritical() << "Cannot save file due to exception:" << e.what();
        emit writeError(m_inputPath, path, QStringLiteral("Cannot save file"));
        return;
    }
    qInfo() << "Image saved to:" << path;
    emit writeFinished(m_inputPath, m_outputPath, m_imageData);
}

void TImageWriterOutput::writeOiio(const QString &path, QVariantMap &callbackData) {
    // A missing map or key reads as false, which means a colour image.
    const bool grayscale =
        m_imageData.value(ImageDataKeys::kColorInfo).toMap().value(ImageDataKeys::kGrayscale).toBool();
    QString error =
        writePixels(*m_image, grayscale, m_saveOptions, path, &progressCallback, &callbackData, m_format);
    // Checked whatever the encoder answered: if the cancellation comes with the last progress
    // call, the file may be complete, yet the request still ends in writeError.
    if (m_canceled) {
        qInfo() << "Write canceled:" << path;
        error = QStringLiteral("Cannot save file");
    }
    if (!error.isEmpty()) {
        emit writeError(m_inputPath, path, error);
        return;
    }
    qInfo() << "Image saved to:" << path;
    emit writeFinished(m_inputPath, m_outputPath, m_imageData);
}

QString TImageWriterOutput::writePixels(const ImageData &image, bool grayscale,
                                        const QVariantMap &saveOptions, const QString &path,
                                        bool (*progress)(void *, float), void *progressData,
                                        const QString &format) {
    // A path like /proc/self/fd/12 has an empty suffix, so such a file needs format to be given.
    const QString suffix = format.isEmpty() ? QFileInfo(path).suffix() : format;
    if (JpegWriter::handles(suffix))
        return writeJpeg(image, grayscale, saveOptions, path, progress, progressData);
    const std::string name = QFile::encodeName(path).toStdString();
    // Created by the format's suffix: an unnamed file's path carries none.
    auto out = OIIO::ImageOutput::create(format.isEmpty() ? name : format.toStdString());
    if (!out) {
        qCritical().nospace() << "Failed to create pointer to path at: " << path << ": "
                              << lastError(nullptr);
        return QStringLiteral("Cannot create output file");
    }
    try {
        const bool keepAlpha = image.hasAlpha() && out->supports("alpha");
        const cv::Mat pixels = pixelsToWrite(image, grayscale, keepAlpha);
        const OIIO::TypeDesc bufferType = typeOfDepth(pixels.depth());
        // Refused before the proxy below opens the path.
        if (bufferType == OIIO::TypeDesc::UNKNOWN) {
            qCritical() << "Cannot save file due to exception: unsupported sample depth" << pixels.depth();
            return QStringLiteral("Cannot save file");
        }
        // A missing option reads as 0 and so gives 16 bits. write_image converts from the buffer's
        // type to this one: a float 1.0 becomes 65535, or 255 with 8 bits.
        const bool eightBit = saveOptions.value(QStringLiteral("oiio:BitsPerSample")).toInt() == 8;
        OIIO::ImageSpec spec(pixels.cols, pixels.rows, pixels.channels(),
                             eightBit ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
        // Two channels arise from grey merged with alpha; the names and index mark the second as
        // opacity rather than colour.
        if (pixels.channels() == 2) {
            spec.channelnames = {"Y", "A"};
            spec.alpha_channel = 1;
        }
        // A TIFF needs a resolution; the source's, where it has one, replaces it with the metadata.
        if (std::strcmp(out->format_name(), "tiff") == 0) {
            spec.attribute("XResolution", 72.0f);
            spec.attribute("YResolution", 72.0f);
            spec.attribute("ResolutionUnit", "in");
        }
        // Runs after the defaults above, so an option of the same name replaces them.
        for (auto it = saveOptions.cbegin(); it != saveOptions.cend(); ++it) {
            qInfo().nospace() << "Setting OIIO attribute " << it.key() << ": " << it.value().toString();
            spec.attribute(it.key().toStdString(), it.value().toString().toStdString());
        }
        qInfo() << "Set save options";
        qInfo() << "Opening OIIO ImageOutput" << path << "Exists:" << QFileInfo::exists(path);
        // The encoders write through a file that keeps the system's answer to every write:
        // some of them would report a file cut short by a full disk as written.
        CheckedFileProxy file(path);
        // The order matters: the proxy must be attached before open, or the encoder would open the
        // file by name itself. A format that refuses a proxy ends here too.
        if (!file.opened() || !out->set_ioproxy(&file) || !out->open(name, spec)) {
            qCritical() << "Failed to open path at:" << path;
            qCritical() << "Last OIIO Error:" << lastError(out.get()) << file.failureText();
            // Some encoders write at open (TIFF its header): a full disk is told as such.
            return file.failure() == ENOSPC ? file.failureText() : QStringLiteral("Cannot open output file");
        }
        // The row stride is passed because pixels may be a view into a wider matrix. A 100-column
        // crop of a 6000-column 16-bit RGB image uses 600 bytes per row, but its rows start 36000
        // bytes apart.
        const bool written =
            out->write_image(bufferType, pixels.data, OIIO::AutoStride, OIIO::stride_t(pixels.step[0]),
                             OIIO::AutoStride, progress, progressData);
        // Closed even after a failed write. Encoders may still write here, so the proxy is closed
        // after them and its failure is read last.
        const bool closed = out->close();
        file.close();
        // Comes before the encoder's own answer, which may claim success for a file cut short.
        if (file.failure() != 0) {
            qCritical() << "Write image did not succeed:" << file.failureText();
            return file.failureText();
        }
        if (!written || !closed) {
            qCritical() << "Write image did not succeed:" << lastError(out.get());
            return QStringLiteral("Cannot save file");
        }
    } catch (const std::exception &e) {
        qCritical() << "Cannot save file due to exception:" << e.what();
        return QStringLiteral("Cannot save file");
    }
    return QString();
}

bool TImageWriterOutput::progressCallback(void *data, float fraction) {
    qInfo() << "Write Progress Callback:" << fraction;
    // Without its data the callback cannot reach the output or its cancellation, so it stops the
    // write.
    if (!data) {
        qCritical() << "Save callback data is missing";
        return true;
    }
    const QVariantMap &map = *static_cast<const QVariantMap *>(data);
    const QString path = map.value(kOutputKey).toString();
    if (path.isEmpty()) {
        qCritical() << "Save callback data is missing output";
        return true;
    }
    // Undoes the cast in write; both sides must name exactly this class, because a void pointer
    // keeps no type.
    auto *output = static_cast<TImageWriterOutput *>(map.value(kThisKey).value<void *>());
    if (!output) {
        qCritical() << "Save callback data is missing";
        return true;
    }
    return output->reportProgress(path, fraction);
}

bool TImageWriterOutput::reportProgress(const QString &path, float fraction) {
    qInfo() << "Progress callback:" << path << fraction;
    emit writeProgress(path, fraction);
    // The query consumes the cancellation, so its answer is kept: if it is true at 0.4, a second
    // query at 0.5 could say false. The flag also lets writeOiio see it afterwards. An empty query
    // means the write cannot be cancelled.
    if (!m_canceled && m_cancelQuery && m_cancelQuery())
        m_canceled = true;
    return m_canceled;
}
