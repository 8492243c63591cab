/*
 * Turns an OpenCV matrix into a JPEG stream on an already open file descriptor. A write checks the
 * pixels, gathers settings and buffers into one job, then configures libjpeg and feeds it batches
 * of rows, converted to 8 bits or stripped of alpha where needed. Encoded bytes collect in the
 * job's buffer and reach the descriptor when it fills and once more at the end. A libjpeg error or
 * refused write jumps back into the compression function, which frees libjpeg's state and answers
 * false; a stop asked for by the progress callback returns the ordinary way. The settings calls
 * depend on their order, since several of them reset what earlier ones set.
 */
#include "jpegwriter.h"

#include <QStringList>

#include <opencv2/core/utility.hpp>
#include <parallelloop.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
#include <jpeglib.h>
// jerror.h after jpeglib.h, which it builds on.
#include <jerror.h>
}

namespace {

// Encoded bytes held back between two calls of writeAll.
constexpr size_t kBufferSize = 256 * 1024;
// Upper bound on the rows converted and handed over at a time; it also sets how often a stop can
// be noticed at the earliest.
constexpr int kBatchRows = 64;
constexpr int kDefaultQuality = 98;
/// What OpenImageIO writes as the EXIF block of a file without EXIF tags: the "Exif" header, a
/// little-endian TIFF header and an empty first directory. The metadata copy fills it later.
constexpr JOCTET kEmptyExif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2a, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct ErrorManager {
    // Must stay the first member: libjpeg knows just this part, and errorExit casts its pointer
    // back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

/// libjpeg's own handler ends the process; this one returns to the write that failed.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // The text is formatted before the jump because it draws on error codes in cinfo, which
    // compress destroys right after landing.
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

/// Warnings are not printed: a JPEG we write has nothing to warn about that we would act on.
void ignoreMessage(j_common_ptr) {}

/// A destination that writes into a file descriptor and fails the compression (instead of
/// ending the process) when the file system refuses bytes.
struct Destination {
    // First member for the same reason as in ErrorManager: destinationOf casts cinfo->dest back to
    // the whole struct.
    jpeg_destination_mgr pub;
    int fd = -1;
    int writeErrno = 0;
    std::vector<JOCTET> buffer;
};

Destination *destinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<Destination *>(cinfo->dest);
}

// Writes the first count bytes of the buffer, going on after partial writes and signals; a count
// of 0 succeeds without a system call.
bool writeAll(Destination *dest, size_t count) {
    const JOCTET *p = dest->buffer.data();
    while (count > 0) {
        const ssize_t n = ::write(dest->fd, p, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept at once, since later library calls may overwrite errno before write builds its
            // message.
            dest->writeErrno = errno;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

// Marks the whole buffer as free. libjpeg calls this from jpeg_start_compress, and
// emptyOutputBuffer reuses it after each flush.
void initDestination(j_compress_ptr cinfo) {
    Destination *dest = destinationOf(cinfo);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    // libjpeg hands over the whole buffer here, whatever free_in_buffer says.
    if (!writeAll(destinationOf(cinfo), destinationOf(cinfo)->buffer.size()))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    initDestination(cinfo);
    // TRUE tells libjpeg that there is room again; FALSE would ask it to suspend the compression.
    return TRUE;
}

// Called from jpeg_finish_compress to flush the used part: with 1000 bytes free of 262144, the
// first 261144 are written.
void termDestination(j_compress_ptr cinfo) {
    Destination *dest = destinationOf(cinfo);
    if (!writeAll(dest, dest->buffer.size() - dest->pub.free_in_buffer))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

/// Quality as OpenImageIO decodes "Compression" ("jpeg:95") and "CompressionQuality".
int qualityOf(const QVariantMap &options) {
    QString name = options.value(QStringLiteral("Compression"), QStringLiteral("jpeg")).toString();
    int quality = options.value(QStringLiteral("CompressionQuality"), kDefaultQuality).toInt();
    // A number after the colon wins over CompressionQuality: "jpeg:95" gives 95 whatever that
    // option holds. Text that is no number reads as 0 and is raised to 1 by the clamp. A name
    // other than jpeg gives the default, even when CompressionQuality is set.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        quality = name.mid(colon + 1).toInt();
        name.truncate(colon);
    }
    if (name.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) != 0)
        return kDefaultQuality;
    return std::clamp(quality, 1, 100);
}

/// Horizontal and vertical sampling factors of luma for "jpeg:subsampling"; chroma is 1 × 1.
/// Nothing (libjpeg's default, 4:2:0) for any other text.
bool lumaSampling(const QString &subsampling, int *h, int *v) {
    static const struct {
        const char *name;
        int h;
        int v;
    } kFactors[] = {{"4:4:4", 1, 1}, {"4:2:2", 2, 1}, {"4:2:0", 2, 2}, {"4:1:1", 4, 1}};
    // The match is exact, and h and v stay untouched when nothing fits. For "4:2:2" luma gets 2 ×
    // 1, so one chroma sample covers two pixels side by side.
    for (const auto &factor : kFactors) {
        if (subsampling == QLatin1String(factor.name)) {
            *h = factor.h;
            *v = factor.v;
            return true;
        }
    }
    return false;
}

// A missing or non-numeric option gives 0, which setDensity treats as not given.
float floatOption(const QVariantMap &options, const char *key) {
    return options.value(QString::fromLatin1(key)).toFloat();
}

/// The JFIF density from the resolution options, resolved as OpenImageIO resolves them (its
/// aspect ratio follows the common applications, not the letter of JFIF).
void setDensity(jpeg_compress_struct &cinfo, const QVariantMap &options) {
    const QString unit = options.value(QStringLiteral("ResolutionUnit")).toString();
    cinfo.density_unit = unit.compare(QLatin1String("in"), Qt::CaseInsensitive) == 0   ? 1
                         : unit.compare(QLatin1String("cm"), Qt::CaseInsensitive) == 0 ? 2
                                                                                       : 0;
    float xRes = floatOption(options, "XResolution");
    float yRes = floatOption(options, "YResolution");
    const float aspect = floatOption(options, "PixelAspectRatio");
    // Without an aspect ratio, one given resolution serves both axes, and with neither the density
    // is 1 × 1.
    if (aspect <= 0.0f) {
        if (xRes <= 0.0f && yRes <= 0.0f) {
            cinfo.X_density = 1;
            cinfo.Y_density = 1;
            return;
        }
        if (xRes <= 0.0f)
            xRes = yRes;
        if (yRes <= 0.0f)
            yRes = xRes;
    } else if (xRes <= 0.0f && yRes <= 0.0f) {
        // The larger side gets 72: an aspect of 2 gives 72 × 36, an aspect of 0.5 gives 36 × 72.
        xRes = aspect >= 1.0f ? 72.0f : 72.0f * aspect;
        yRes = aspect >= 1.0f ? 72.0f / aspect : 72.0f;
    } else if (xRes <= 0.0f) {
        xRes = yRes * aspect;
    } else {
        // Reached whenever XResolution is given, so the aspect ratio overrides a given
        // YResolution: 300 × 300 with an aspect of 2 becomes 300 × 150.
        yRes = xRes / aspect;
    }
    // The density fields have 16 bits, and the lower bound keeps a small value such as 0.3 from
    // becoming 0.
    cinfo.X_density = UINT16(std::clamp(int(xRes + 0.5f), 1, 65535));
    cinfo.Y_density = UINT16(std::clamp(int(yRes + 0.5f), 1, 65535));
}

/// v / 257 rounded to the nearest step, as OpenImageIO rounds 16-bit samples to 8 bits; in
/// this form the compiler vectorises it.
inline JOCTET toEightBits(uint16_t v) {
    // Worked at the edges: 128 gives 65535 >> 16 = 0, 129 gives 65790 >> 16 = 1, and 65535 gives
    // 255. The largest sum, 16744320, fits well within 32 bits.
    return JOCTET((uint32_t(v) * 255u + 32895u) >> 16);
}

/// Rows [first, first + count) of pixels as 8-bit samples of components channels into rows.
void convertRows(const cv::Mat &pixels, int first, int count, int components, JOCTET *rows) {
    const int channels = pixels.channels();
    const size_t rowBytes = size_t(pixels.cols) * size_t(components);
    // Each row fills its own slice of rows, so the threads share no output. No libjpeg call is
    // made in here, so an error jump cannot skip the destructors of these C++ objects.
    parallelLoop(cv::Range(0, count), [&](const cv::Range &range) {
        for (int i = range.start; i < range.end; ++i) {
            JOCTET *out = rows + size_t(i) * rowBytes;
            if (pixels.depth() == CV_16U) {
                const auto *in = pixels.ptr<uint16_t>(first + i);
                // Without alpha the row is one flat run of samples; otherwise the loops below step
                // by channels in the input and by components in the output, which drops the alpha.
                if (channels == components) {
                    for (size_t n = 0; n < rowBytes; ++n)
                        out[n] = toEightBits(in[n]);
                    continue;
                }
                for (int x = 0; x < pixels.cols; ++x)
                    for (int c = 0; c < components; ++c)
                        out[size_t(x) * components + c] = toEightBits(in[size_t(x) * channels + c]);
            } else {
                const auto *in = pixels.ptr<uint8_t>(first + i);
                for (int x = 0; x < pixels.cols; ++x)
                    for (int c = 0; c < components; ++c)
                        out[size_t(x) * components + c] = in[size_t(x) * channels + c];
            }
        }
    });
}

} // namespace

/// Everything one compression needs, made before libjpeg may jump back: nothing with a
/// destructor is created between the jump point and a failure.
struct JpegWriter::Compression {
    cv::Mat pixels;
    // Samples per pixel handed to libjpeg: 3 for RGB or 1 for grey, never counting alpha.
    int components = 3;
    int quality = kDefaultQuality;
    // True when lumaSampling knew the text; while false, lumaH and lumaV are not used and
    // libjpeg's own factors stay.
    bool subsample = false;
    int lumaH = 2;
    int lumaV = 2;
    bool progressive = false;
    QByteArray description;
    QByteArray icc;
    bool (*progress)(void *, float) = nullptr;
    void *progressData = nullptr;
    // Tells a stop by the progress callback from a libjpeg error, as compress answers false for
    // both.
    bool stopped = false;

    // Holds one batch of converted rows; 8-bit pixels without alpha bypass it.
    std::vector<JOCTET> rows;
    std::vector<JSAMPROW> rowPointers;
    Destination destination;
    ErrorManager error;
    jpeg_compress_struct cinfo;
};

bool JpegWriter::handles(const QString &suffix) {
    static const QStringList kSuffixes = {"jpg", "jpe", "jpeg", "jif", "jfif", "jfi"};
    return kSuffixes.contains(suffix, Qt::CaseInsensitive);
}

JpegWriter::JpegWriter(QVariantMap saveOptions) : m_options(std::move(saveOptions)) {}

bool JpegWriter::write(int fd, const cv::Mat &pixels, bool (*progress)(void *, float), void *progressData) {
    m_error.clear();
    m_writeErrno = 0;
    if (pixels.empty() || (pixels.depth() != CV_8U && pixels.depth() != CV_16U) || pixels.channels() > 4) {
        m_error = QStringLiteral("unsupported pixels for JPEG");
        return false;
    }
    if (pixels.cols > JPEG_MAX_DIMENSION || pixels.rows > JPEG_MAX_DIMENSION) {
        m_error = QStringLiteral("image too large for JPEG: %1 x %2").arg(pixels.cols).arg(pixels.rows);
        return false;
    }
    Compression job;
    // Copies the matrix header and shares the pixel data.
    job.pixels = pixels;
    job.components = pixels.channels() >= 3 ? 3 : 1;
    job.quality = qualityOf(m_options);
    job.subsample =
        lumaSampling(m_options.value(QStringLiteral("jpeg:subsampling")).toString(), &job.lumaH, &job.lumaV);
    job.progressive = m_options.value(QStringLiteral("jpeg:progressive")).toInt() != 0;
    job.description = m_options.value(QStringLiteral("ImageDescription")).toString().toUtf8();
    job.icc = m_options.value(QStringLiteral("ICCProfile")).toByteArray();
    job.progress = progress;
    job.progressData = progressData;
    // A picture lower than a batch needs buffers for its own rows only; writeRows reads the batch
    // size back from rowPointers.
    const int batch = std::min(kBatchRows, pixels.rows);
    job.rows.resize(size_t(batch) * size_t(pixels.cols) * size_t(job.components));
    job.rowPointers.resize(size_t(batch));
    for (int i = 0; i < batch; ++i)
        job.rowPointers[size_t(i)] =
            job.rows.data() + size_t(i) * size_t(pixels.cols) * size_t(job.components);
    job.destination.fd = fd;
    job.destination.buffer.resize(kBufferSize);

    const bool compressed = compress(job);
    m_writeErrno = job.destination.writeErrno;
    // The order matters: a stop leaves no libjpeg message, and the system's reason is added only
    // when a write into fd failed.
    if (!compressed) {
        if (job.stopped)
            m_error = QStringLiteral("stopped");
        else if (job.destination.writeErrno != 0)
            m_error = QString::fromLocal8Bit(job.error.message) + QStringLiteral(": ") +
                      QString::fromLocal8Bit(std::strerror(job.destination.writeErrno));
        else
            m_error = QString::fromLocal8Bit(job.error.message);
        return false;
    }
    return true;
}

bool JpegWriter::compress(Compression &job) {
    jpeg_compress_struct &cinfo = job.cinfo;
    // jpeg_std_error fills in every handler, so the two replacements have to follow it.
    cinfo.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = errorExit;
    job.error.pub.output_message = ignoreMessage;
    // errorExit lands here with a non-zero value. It is armed before jpeg_create_compress, which
    // can fail itself, and in this function because the jump needs a frame that is still active.
    if (setjmp(job.error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    job.destination.pub.init_destination = initDestination;
    job.destination.pub.empty_output_buffer = emptyOutputBuffer;
    job.destination.pub.term_destination = termDestination;
    cinfo.dest = &job.destination.pub;

    cinfo.image_width = JDIMENSION(job.pixels.cols);
    cinfo.image_height = JDIMENSION(job.pixels.rows);
    cinfo.input_components = job.components;
    cinfo.in_color_space = job.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Chooses defaults from in_color_space, so that must be set first. It also resets the density,
    // quality tables and sampling, so the options are applied afterwards.
    jpeg_set_defaults(&cinfo);
    setDensity(cinfo, m_options);
    cinfo.write_JFIF_header = TRUE;
    // TRUE keeps the quantisation values within the 8 bits of baseline JPEG, even at low quality.
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    if (job.components == 3 && job.subsample) {
        // Resets the sampling factors of the components, so the chosen ones are stored after it.
        // Grey pictures have no chroma and skip this.
        jpeg_set_colorspace(&cinfo, JCS_YCbCr);
        cinfo.comp_info[0].h_samp_factor = job.lumaH;
        cinfo.comp_info[0].v_samp_factor = job.lumaV;
        for (int c = 1; c < 3; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    // The scan script depends on the components and colour space, so it is made once both are
    // settled.
    if (job.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);

    // Extra markers have to come after jpeg_start_compress and before the first row. The comment's
    // length includes the zero byte that ends a QByteArray.
    if (!job.description.isEmpty())
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(job.description.constData()),
                          unsigned(job.description.size() + 1));
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, kEmptyExif, sizeof(kEmptyExif));
    if (!job.icc.isEmpty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET *>(job.icc.constData()),
                               unsigned(job.icc.size()));

    if (!writeRows(job)) {
        // jpeg_finish_compress would raise an error while rows are missing, so a stopped write
        // just releases libjpeg's memory.
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    // Can still fail and jump back, since it flushes the last bytes; a progressive file gets its
    // scans encoded here.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool JpegWriter::writeRows(Compression &job) {
    const int rows = job.pixels.rows;
    const int batch = int(job.rowPointers.size());
    const bool direct = job.pixels.depth() == CV_8U && job.pixels.channels() == job.components;
    // About 16 reports per picture, but at most one per batch: 4000 rows give a step of 250, and
    // the first reports come at rows 256 and 512.
    const int reportEvery = std::max(batch, rows / 16);
    if (job.progress && job.progress(job.progressData, 0.0f)) {
        job.stopped = true;
        return false;
    }
    int nextReport = reportEvery;
    for (int y = 0; y < rows;) {
        const int count = std::min(batch, rows - y);
        if (direct) {
            // 8-bit rows as libjpeg takes them: handed over in place (libjpeg only reads them).
            for (int i = 0; i < count; ++i)
                job.rowPointers[size_t(i)] = const_cast<JSAMPROW>(job.pixels.ptr<JSAMPLE>(y + i));
        } else {
            convertRows(job.pixels, y, count, job.components, job.rows.data());
        }
        int written = 0;
        // The return value is the number of rows taken, so any remainder is offered again.
        while (written < count)
            written += int(jpeg_write_scanlines(&job.cinfo, job.rowPointers.data() + written,
                                                JDIMENSION(count - written)));
        y += count;
        if (job.progress && y >= nextReport) {
            // One step is enough to pass y, because a batch is never larger than reportEvery.
            nextReport += reportEvery;
            if (job.progress(job.progressData, float(y) / float(rows))) {
                job.stopped = true;
                return false;
            }
        }
    }
    if (job.progress)
        job.progress(job.progressData, 1.0f); // as OpenImageIO, the last report cannot stop the write
    return true;
}
