#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class ImageData;
class TExifToolMetadata;

/// Writes the pixels of one export request to one file, on a thread of its own: ".dng" paths
/// (any letter case) through the DNG branch, every other format through OpenImageIO with the
/// writer options set as attributes. Ends each write with exactly one report, writeFinished
/// or writeError. Metadata, publishing the file and its size are the export queue's business.
///
/// The image is shared with the caller, who leaves it alone until the request is answered.
class TImageWriterOutput : public QObject {
    Q_OBJECT
public:
    /// Answers whether the request was cancelled (and consumes the cancellation).
    using CancelQuery = std::function<bool()>;

    TImageWriterOutput(std::shared_ptr<ImageData> image, QString inputPath, QString outputPath,
                       QVariantMap imageData, QVariantMap saveOptions, CancelQuery cancelQuery,
                       QObject *parent = nullptr);

    /// Writes image to path with OpenImageIO: format from the path's extension, 8-bit samples
    /// when "oiio:BitsPerSample" is 8 else 16-bit, every option set as a string attribute. A
    /// grayscale source is written as one grey channel plus its alpha where the format keeps
    /// alpha. progress (may be null) gets data and the fraction done, and aborts the write by
    /// answering true. Answers an empty text on success, else the message to report.
    /// format, the suffix that names the file format, defaults to the path's own.
    static QString writePixels(const ImageData &image, bool grayscale, const QVariantMap &saveOptions,
                               const QString &path, bool (*progress)(void *, float) = nullptr,
                               void *progressData = nullptr, const QString &format = QString());

    /// The file format, as a suffix ("jpg", "dng"), for an output path that carries none (an
    /// unnamed file opened through /proc); by default the path's suffix decides.
    void setFormat(const QString &suffix) { m_format = suffix; }

    /// Progress hook of the pixel writers. data is the callback map built by write
    /// ({"output": path, "this": the output as void*}); answers true to abort the write.
    static bool progressCallback(void *data, float fraction);

signals:
    void writeFinished(QString inputPath, QString outputPath, QVariantMap imageData);
    void writeProgress(QString outputPath, float progress);
    void writeError(QString inputPath, QString outputPath, QString error);
    void missingCameraInfo(QString make, QString model);

public slots:
    /// Writes once, when path is exactly this output's path; ignores every other path.
    void write(const QString &path);

private:
    void writeDng(const QString &path, const TExifToolMetadata &metadata, QVariantMap &callbackData);
    void writeOiio(const QString &path, QVariantMap &callbackData);
    bool reportProgress(const QString &path, float fraction);

    std::shared_ptr<ImageData> m_image; // released once encoded
    const QString m_inputPath;
    const QString m_outputPath;
    const QVariantMap m_imageData;
    const QVariantMap m_saveOptions;
    const CancelQuery m_cancelQuery;
    QString m_format;
    bool m_written = false;
    std::atomic<bool> m_canceled{false};
};
