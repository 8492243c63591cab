#pragma once

#include <QString>
#include <QVariantMap>

#include <opencv2/core.hpp>

/// Writes one JPEG file with libjpeg, in the form OpenImageIO's JPEG writer gives for the same
/// writer options: JFIF header with the density of "XResolution", "YResolution",
/// "ResolutionUnit" and "PixelAspectRatio", an empty EXIF block, the quality of "Compression"
/// ("jpeg:<1-100>", 98 by default), the chroma subsampling of "jpeg:subsampling" (libjpeg's 4:2:0
/// by default), progressive when "jpeg:progressive" is set, "ICCProfile" (its bytes) as the
/// colour profile and "ImageDescription" as a comment (OpenImageIO also repeats it in EXIF and
/// IPTC, which the metadata copy rewrites). 16-bit samples are rounded to 8 bits as OpenImageIO
/// rounds them.
///
/// Unlike OpenImageIO's writer, every libjpeg failure (a full disk, a file-size limit, a broken
/// parameter) ends only this write: it answers false with the reason, never ends the process.
/// One object per thread; it keeps nothing between writes but the last error.
class JpegWriter {
public:
    /// Answers whether a file with this suffix (any letter case) is a JPEG.
    static bool handles(const QString &suffix);

    explicit JpegWriter(QVariantMap saveOptions);

    /// Writes pixels (8- or 16-bit unsigned; 1 channel grey, 2 grey and alpha, 3 RGB, 4 RGB and
    /// alpha, alpha dropped) into fd, a file open for writing at its start; the caller closes it.
    /// progress, when given, gets data and the fraction done, and stops the write by answering
    /// true. Answers false with the reason in error(); what was written is the caller's to remove.
    bool write(int fd, const cv::Mat &pixels, bool (*progress)(void *, float) = nullptr,
               void *progressData = nullptr);

    QString error() const { return m_error; }
    /// The system's error number of the write into fd that failed; 0 when none did.
    int writeFailure() const { return m_writeErrno; }

private:
    struct Compression;
    /// The libjpeg part of a write; answers false after a libjpeg error or a stop.
    bool compress(Compression &job);
    static bool writeRows(Compression &job);

    const QVariantMap m_options;
    QString m_error;
    int m_writeErrno = 0;
};
