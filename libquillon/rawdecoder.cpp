#include "rawdecoder.h"

#include "memorybudget.h"

#include <imagedata.h>

#include <QDebug>
#include <QFile>

#include <libraw/libraw.h>

#include <opencv2/core.hpp>

#include <omp.h>

#include <algorithm>
#include <cstring>

namespace {

/// LibRaw develops with an OpenMP team of the calling thread, whose idle members spin for a
/// while after every parallel stretch (libgomp's default), taking cores from the engines that
/// work beside the reads. A team of four develops the G2 CRW as fast as one of every core
/// (0.31 against 0.38 s on a busy machine) and burns about 0.6 s less processor time.
constexpr int kDevelopThreads = 4;

QString libRawText(int code) {
    const char *text = libraw_strerror(code);
    return text ? QString::fromUtf8(text) : QStringLiteral("LibRaw error %1").arg(code);
}

} // namespace

RawDecoder::RawDecoder() : m_libraw(std::make_unique<LibRaw>()) {
    // Damaged data is reported through the decoder instead of LibRaw's print to stderr.
    m_libraw->set_dataerror_handler(&RawDecoder::recordDataError, this);
}

void RawDecoder::recordDataError(void *decoder, const char *, int offset) {
    auto *self = static_cast<RawDecoder *>(decoder);
    // LibRaw gives no offset when the data ran out at the end of the file.
    if (offset < 0)
        self->m_endedEarly = true;
    else if (self->m_dataErrorOffset < 0)
        self->m_dataErrorOffset = offset;
}

RawDecoder::~RawDecoder() = default;

const libraw_data_t *RawDecoder::data() const {
    return m_opened ? &m_libraw->imgdata : nullptr;
}

bool RawDecoder::fail(int code, const char *stage) {
    return fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(stage), libRawText(code)));
}

bool RawDecoder::fail(const QString &why) {
    m_error = why;
    return false;
}

bool RawDecoder::decode(const QString &path, bool pipeline, ImageData &image) {
    m_libraw->recycle();
    m_opened = false;
    m_mosaic = false;
    m_tooLarge = false;
    m_endedEarly = false;
    m_dataErrorOffset = -1;
    m_error.clear();
    libraw_output_params_t &params = m_libraw->imgdata.params;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.highlight = 2;
    params.user_qual = 3; // AHD
    params.output_color = pipeline ? 0 : 1;
    params.user_flip = pipeline ? 0 : -1;
    params.no_auto_bright = 1;
    params.output_bps = 16;
    params.gamm[0] = 1.0 / 2.4; // sRGB curve
    params.gamm[1] = 12.92;

    int code = m_libraw->open_file(QFile::encodeName(path).constData());
    if (code != LIBRAW_SUCCESS)
        return fail(code, "Cannot open RAW file");
    // The sensor data, LibRaw's four-plane working image and its rendering.
    const libraw_image_sizes_t &sizes = m_libraw->imgdata.sizes;
    const double pixels = double(sizes.width) * sizes.height;
    const QString refusal = MemoryBudget::refusal(
        double(sizes.raw_width) * sizes.raw_height * 2 + pixels * (8 + 6), sizes.width, sizes.height);
    if (!refusal.isEmpty()) {
        m_tooLarge = true;
        return fail(refusal);
    }
    code = m_libraw->unpack();
    if (code != LIBRAW_SUCCESS)
        return fail(code, "Cannot unpack RAW data");
    m_opened = true;
    if (m_dataErrorOffset >= 0)
        qWarning() << "RAW data is damaged at offset" << m_dataErrorOffset << "in" << path;
    const bool mosaic = m_libraw->imgdata.rawdata.raw_image && m_libraw->imgdata.idata.filters != 0;
    if (pipeline && mosaic)
        return readMosaic(image);
    if (pipeline) {
        // Rendering needs the settings of a rendering read, which apply from the start.
        params.output_color = 1;
        params.user_flip = -1;
        // Opening again without recycling would leak the first open's file stream.
        m_libraw->recycle();
        m_opened = false;
        code = m_libraw->open_file(QFile::encodeName(path).constData());
        if (code != LIBRAW_SUCCESS || (code = m_libraw->unpack()) != LIBRAW_SUCCESS)
            return fail(code, "Cannot unpack RAW data");
        m_opened = true;
    }
    return render(image);
}

bool RawDecoder::readMosaic(ImageData &image) {
    const libraw_rawdata_t &raw = m_libraw->imgdata.rawdata;
    const libraw_image_sizes_t &s = m_libraw->imgdata.sizes;
    if (s.width == 0 || s.height == 0 || s.left_margin + s.width > s.raw_width ||
        s.top_margin + s.height > s.raw_height || s.raw_pitch < s.raw_width * sizeof(uint16_t))
        return fail(QStringLiteral("Cannot read RAW data: invalid mosaic size"));
    m_mosaic = true;
    const cv::Mat full(s.raw_height, s.raw_width, CV_16UC1, raw.raw_image, s.raw_pitch);
    image.reserve(s.width, s.height, CV_16UC1);
    cv::Mat into = image.mat();
    full(cv::Rect(s.left_margin, s.top_margin, s.width, s.height)).copyTo(into);
    return true;
}

bool RawDecoder::render(ImageData &image) {
    omp_set_num_threads(std::min(kDevelopThreads, omp_get_num_procs()));
    int code = m_libraw->dcraw_process();
    if (code != LIBRAW_SUCCESS)
        return fail(code, "Cannot develop RAW data");
    // LibRaw renders straight into the image, without a rendering of its own to copy from.
    int width = 0, height = 0, colors = 0, bits = 0;
    m_libraw->get_mem_image_format(&width, &height, &colors, &bits);
    if (bits != 16 || (colors != 1 && colors != 3) || width < 1 || height < 1)
        return fail(QStringLiteral("Cannot develop RAW data: unsupported rendering"));
    image.reserve(width, height, CV_16UC(colors));
    cv::Mat into = image.mat();
    code = m_libraw->copy_mem_image(into.data, int(into.step[0]), 0);
    if (code != LIBRAW_SUCCESS)
        return fail(code, "Cannot develop RAW data");
    return true;
}
