#pragma once

#include "camerainfo.h"

#include <texiftoolmetadata.h>

#include <QObject>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>

class TRawData;
struct tiff;
typedef struct tiff TIFF;

/// Writes one export as a linear DNG: an 8-bit RGB preview in the first directory, the
/// image as 16-bit LinearRaw camera RGB in its sub-directory and a small EXIF directory,
/// with the camera's colour data from its profile, the camera colour table or, failing
/// both, the raw data. One writer serves one file on the thread that created it. Any
/// failure leaves no file behind.
class DNGWriter : public QObject {
    Q_OBJECT
public:
    /// Called with the progress data and the fraction done (0 to 1); its answer is ignored.
    using ProgressCallback = bool (*)(void *data, float fraction);

    DNGWriter(const std::shared_ptr<TRawData> &raw, const TExifToolMetadata &metadata,
              ProgressCallback callback, void *callbackData);

    /// Writes the whole file from a 16-bit, 3-channel sRGB image (channel 0 red). False,
    /// with a log line and no file left, when anything fails; an image of another type
    /// makes the conversion to camera RGB raise its error, and no file is left either.
    bool write(const QString &path, cv::Mat &image);
    /// The system's reason when the last write failed writing or closing the file ("No space
    /// left on device"); empty otherwise.
    QString systemError() const { return m_systemError; }

    /// The bytes of pixel data write() puts into the file for an image of this size: the
    /// 16-bit RGB image uncompressed and the 8-bit RGB preview; the tags add a few kilobytes.
    static qint64 pixelBytes(const cv::Size &imageSize);

    /// The preview: at most 256 pixels on the long side, 16-bit, with the camera's
    /// profile applied.
    cv::Mat getThumbnail(const cv::Mat &image) const;
    cv::Size getThumbnailSize(const cv::Mat &image) const;
    /// Fills info from the camera's profile or its table entry (true), or else from the
    /// raw data (false, after missingCameraInfo).
    bool getCameraInfo(CameraInfo *info);
    /// Writes every row of the current directory, 8-bit for the preview, else 16-bit, in
    /// strips of a band of rows each. False when libtiff refuses a strip.
    bool writeImageStrip(TIFF *tif, const cv::Mat &image, bool thumbnail) const;
    /// sRGB to camera RGB with the white balance undone, in bands of rows side by side;
    /// empty when there is no inverse.
    cv::Mat convertToRAWColorspace(const cv::Mat &image) const;
    void updateProgress(float fraction) const;

signals:
    void missingCameraInfo(QString make, QString model);

private:
    bool setStripRows(TIFF *tif) const;
    /// The image's rows as camera RGB, converted part by part while the parts before are
    /// written; false when a conversion or a strip fails.
    bool writeCameraImage(TIFF *tif, const cv::Mat &image) const;
    /// Writes rows as the strips from firstRow on, of a directory of totalRows rows.
    bool writeStrips(TIFF *tif, const cv::Mat &rows, int firstRow, int totalRows, bool thumbnail) const;
    static int tiffMessage(TIFF *tif, void *user, const char *module, const char *format, va_list args);
    void fillFromRawData(CameraInfo *info) const;
    bool setPreviewTags(TIFF *tif, const cv::Mat &preview, const CameraInfo &info,
                        const QByteArray &model) const;
    bool setImageTags(TIFF *tif, const cv::Mat &image) const;
    bool writeExifDirectory(TIFF *tif, uint64_t *offset) const;
    bool fail(const char *step) const;

    std::shared_ptr<TRawData> m_raw;
    TExifToolMetadata m_metadata;
    ProgressCallback m_callback;
    void *m_callbackData;
    float m_shares[2] = {0.0f, 0.0f};
    QString m_tiffError;
    QString m_systemError;
};
