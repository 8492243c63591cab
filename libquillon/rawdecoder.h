#pragma once

#include <QString>

#include <libraw/libraw_types.h>

#include <memory>

class ImageData;
class LibRaw;

/// One LibRaw decode of a camera raw file, made with the reading worker's raw settings.
/// With the raw pipeline it yields the visible sensor mosaic (one 16-bit channel, black
/// not subtracted, unrotated); without it LibRaw's own 16-bit sRGB rendering (AHD, camera
/// white balance and matrix, highlight mode 2, the file's own rotation, no automatic
/// brightening). The LibRaw data of the decode stays valid while the decoder lives.
/// Use one decoder per thread.
class RawDecoder {
public:
    RawDecoder();
    ~RawDecoder();
    RawDecoder(const RawDecoder &) = delete;
    RawDecoder &operator=(const RawDecoder &) = delete;

    /// Decodes path into image; false with the reason in error(). A file without a
    /// colour-filter mosaic is rendered by LibRaw even when the pipeline was asked for.
    bool decode(const QString &path, bool pipeline, ImageData &image);
    /// The last decode delivered the sensor mosaic.
    bool isMosaic() const { return m_mosaic; }
    /// LibRaw met the end of the file in the last decode: the picture data ran out when the
    /// decode failed (complete files of some cameras meet it too).
    bool endedEarly() const { return m_endedEarly; }
    /// The last decode was refused because it would not fit the memory budget.
    bool refusedForMemory() const { return m_tooLarge; }
    /// LibRaw's data of the last decode; null before a decode.
    const libraw_data_t *data() const;
    QString error() const { return m_error; }

private:
    static void recordDataError(void *decoder, const char *file, int offset);
    bool fail(int code, const char *stage);
    bool fail(const QString &why);
    bool readMosaic(ImageData &image);
    bool render(ImageData &image);

    std::unique_ptr<LibRaw> m_libraw;
    bool m_opened = false;
    bool m_mosaic = false;
    bool m_tooLarge = false;
    bool m_endedEarly = false;
    /// Offset of the first damaged place LibRaw met in the file's data, or -1.
    int m_dataErrorOffset = -1;
    QString m_error;
};
