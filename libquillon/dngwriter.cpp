/*
 * Writes an sRGB image as a linear DNG through libtiff. write() lays down the preview directory,
 * the image directory and the EXIF directory in that order, then returns to directory 0 to store
 * the offsets of the other two. Colour tags come from getCameraInfo(), while the image rows pass
 * through convertToRAWColorspace() on another thread as writeStrips() stores the rows before them.
 * libtiff's errors gather in m_tiffError and the system's in the CheckedFileProxy under it, and
 * either makes write() fail. m_shares must be set before the first strip, because writeStrips()
 * derives the progress from it.
 */
#include "dngwriter.h"

#include "checkedfileproxy.h"

#include "cameracolorreader.h"

#include <cameraprofile.h>
#include <cvutils.h>
#include <dngtags.h>
#include <trawdata.h>

#include <QDebug>
#include <QFile>

#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <mutex>

namespace {

constexpr double kPreviewSide = 256.0;
// The image and the preview are RGB, the image at 16 bits a sample, the preview at 8.
constexpr qint64 kChannels = 3;
constexpr qint64 kImageSampleBytes = 2;
// Equals the fraction write() reports once the preview is made, so progress does not jump when its
// rows start.
constexpr float kPreviewStart = 0.1f;
constexpr float kLastRowsEnd = 0.95f;
// Rows converted together by one thread, rows per strip, and rows converted while the
// rows before them are written (a whole number of strips).
constexpr int kBandRows = 32;
constexpr int kStripRows = 256;
// With chunks of 300 rows, the rows 256 to 299 and the rows from 300 on would both go to strip 1,
// the second write taking the place of the first.
constexpr int kChunkRows = 2 * kStripRows;
constexpr int kD65 = 21;
constexpr uint16_t kLinearRaw = 34892;
using namespace DngTags;
constexpr char kSoftware[] = "Velmora Lumicor";

// libtiff 4.5 does not know the forward matrices; every directory it sets up (also one it
// reads back) learns them from this extender.
TIFFExtendProc g_previousExtender = nullptr;

void extendTags(TIFF *tif) {
    // The -1 counts and the last 1 in each entry make the length variable and passed by the
    // caller, which is why setMatrix() gives a count before the values.
    static const TIFFFieldInfo kFields[] = {
        {kForwardMatrix1, -1, -1, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 1, const_cast<char *>("ForwardMatrix1")},
        {kForwardMatrix2, -1, -1, TIFF_SRATIONAL, FIELD_CUSTOM, 1, 1, const_cast<char *>("ForwardMatrix2")},
    };
    TIFFMergeFieldInfo(tif, kFields, sizeof kFields / sizeof kFields[0]);
    // An extender that was registered earlier keeps adding its own tags; without this call they
    // would be unknown in files opened from now on.
    if (g_previousExtender)
        g_previousExtender(tif);
}

void registerTags() {
    static std::once_flag once;
    // The extender is global to the process. Registering it twice would return extendTags itself
    // as the previous one, and it would then call itself without end.
    std::call_once(once, [] { g_previousExtender = TIFFSetTagExtender(extendTags); });
}

// Warnings are only logged: text in m_tiffError would make write() fail. The answer 1 marks the
// message as handled, so libtiff does not pass it to its global handler too.
int tiffWarning(TIFF *, void *, const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qWarning() << "TIFF warning:" << module << text;
    return 1;
}

using TiffPtr = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// libtiff writes through the checked file, which keeps the system's answer to every write and
// to the close: libtiff itself ignores the latter.
tmsize_t readFile(thandle_t file, void *data, tmsize_t size) {
    return tmsize_t(static_cast<CheckedFileProxy *>(file)->read(data, size_t(size)));
}

tmsize_t writeFile(thandle_t file, void *data, tmsize_t size) {
    return tmsize_t(static_cast<CheckedFileProxy *>(file)->write(data, size_t(size)));
}

toff_t seekFile(thandle_t file, toff_t offset, int whence) {
    auto *proxy = static_cast<CheckedFileProxy *>(file);
    // toff_t is unsigned, so a step back of 8 arrives as a huge number until the cast to int64_t
    // makes it -8 again. From SEEK_END in a file of 1000 bytes that gives position 992.
    const int64_t base = whence == SEEK_CUR ? proxy->tell() : whence == SEEK_END ? int64_t(proxy->size()) : 0;
    return proxy->seek(base + int64_t(offset)) ? toff_t(proxy->tell()) : toff_t(-1);
}

int closeFile(thandle_t file) {
    auto *proxy = static_cast<CheckedFileProxy *>(file);
    proxy->close();
    return proxy->failure() == 0 ? 0 : -1;
}

toff_t fileSize(thandle_t file) {
    return toff_t(static_cast<CheckedFileProxy *>(file)->size());
}

// The answer 0 means that the file cannot be mapped into memory, so libtiff reads through
// readFile() instead.
int mapNothing(thandle_t, void **, toff_t *) {
    return 0;
}

void unmapNothing(thandle_t, void *, toff_t) {}

cv::Size previewSize(const cv::Size &image) {
    // The smaller ratio keeps both sides within the limit: 4096 x 3072 gives 0.0625 and a preview
    // of 256 x 192. Small images are enlarged, 128 x 64 becoming 256 x 128.
    const double scale = std::min(kPreviewSide / image.height, kPreviewSide / image.width);
    return cv::Size(int(image.width * scale), int(image.height * scale));
}

// Removes the file it guards when it goes out of scope uncommitted, after the handle that
// writes it is closed: a failed or interrupted write leaves nothing at the destination.
class PartialFile {
public:
    explicit PartialFile(const QString &path) : m_path(path) {}
    ~PartialFile() {
        // Members are destroyed only after this body, so without the reset the file would be
        // removed while its handle is open and TIFFClose may still write to it.
        m_tif.reset();
        if (!m_committed)
            QFile::remove(m_path);
    }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Takes ownership of tif, which is closed with TIFFClose by commit() or the destructor;
    // callers of get() must not close it.
    void adopt(TIFF *tif) { m_tif.reset(tif); }
    TIFF *get() const { return m_tif.get(); }
    // Closes the handle at once, so errors of the last writes show up before the caller goes on.
    // From then on get() is null and removing a bad file is up to the caller.
    void commit() {
        m_tif.reset();
        m_committed = true;
    }

private:
    QString m_path;
    TiffPtr m_tif{nullptr, &TIFFClose};
    bool m_committed = false;
};

// fillFromRawData() takes a matrix of zeros as a missing one; a single other value makes it count
// as present.
bool nonZero(const TLibdrumlin::Matrix4x3 &m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != 0.0f)
                return true;
    return false;
}

// TIFFSetField is variadic, so the compiler does not check its arguments: the count must be passed
// as uint16_t ahead of the values. Callers let only matrices of nine values through.
bool setMatrix(TIFF *tif, uint32_t tag, const QList<SRational> &matrix) {
    const CameraInfo::Matrix values = CameraInfo::vectorToArray(matrix);
    return TIFFSetField(tif, tag, uint16_t(values.size()), values.data()) == 1;
}

} // namespace

// raw must not be null, as the conversions and the colour lookup use it unchecked; callback may be
// null.
DNGWriter::DNGWriter(const std::shared_ptr<TRawData> &raw, const TExifToolMetadata &metadata,
                     ProgressCallback callback, void *callbackData) :
    m_raw(raw),
    m_metadata(metadata), m_callback(callback), m_callbackData(callbackData) {}

// The error handler write() installs, with the writer itself as user. One failure can raise
// several messages, so they are joined with "; ", each cut at 511 bytes of text.
int DNGWriter::tiffMessage(TIFF *, void *user, const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto *writer = static_cast<DNGWriter *>(user);
    if (!writer->m_tiffError.isEmpty())
        writer->m_tiffError += QLatin1String("; ");
    writer->m_tiffError +=
        QString::fromUtf8(module ? module : "") + QLatin1String(": ") + QString::fromUtf8(text);
    return 1;
}

// Answers false in each case, so that a caller can log the step and return in one statement.
bool DNGWriter::fail(const char *step) const {
    qCritical() << "Could not write DNG:" << step << m_tiffError;
    return false;
}

void DNGWriter::updateProgress(float fraction) const {
    if (m_callback)
        m_callback(m_callbackData, fraction);
}

bool DNGWriter::write(const QString &path, cv::Mat &image) {
    updateProgress(0.0f);
    qInfo() << "Writing DNG to" << path;
    // Has to come before the open, which already sets up a first directory and calls the extender
    // for it.
    registerTags();
    m_tiffError.clear();

    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    // The handlers belong to this one handle, so messages of files written at the same time by
    // other writers do not end up in this m_tiffError.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &DNGWriter::tiffMessage, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &tiffWarning, nullptr);
    m_systemError.clear();
    // Declared before the file it writes, so that it outlives the handle.
    CheckedFileProxy output(path);
    TIFF *opened = output.opened() ? TIFFClientOpenExt(QFile::encodeName(path).constData(), "w", &output,
                                                       &readFile, &writeFile, &seekFile, &closeFile,
                                                       &fileSize, &mapNothing, &unmapNothing, options)
                                   : nullptr;
    // The handle has its own copy of the handlers, so the options can go whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    if (!opened) {
        qCritical() << "Could not create DNG file:" << path << m_tiffError << output.failureText();
        return false;
    }
    // Whichever way this returns, a write the system refused is named.
    struct NoteFailure {
        const CheckedFileProxy &output;
        QString &text;
        ~NoteFailure() {
            if (output.failure() != 0)
                text = output.failureText();
        }
    };
    // Locals are destroyed in reverse order: file closes the handle first, note then sees a
    // failure of that close too, and output goes last.
    const NoteFailure note{output, m_systemError};
    PartialFile file(path);
    file.adopt(opened);
    TIFF *tif = file.get();

    qInfo() << "Getting thumbnail data";
    updateProgress(0.01f);
    const cv::Mat preview = getThumbnail(image);
    updateProgress(0.1f);

    const double previewPixels = double(preview.total());
    const double imagePixels = double(image.total());
    // For 4096 x 3072 with a 256 x 192 preview the pixel part is 1/257, so share 0 is about 0.104
    // and share 1 about 0.846; together they end at 0.95.
    m_shares[0] = float(previewPixels / (imagePixels + previewPixels) + 0.1);
    m_shares[1] = float((1.0 - double(m_shares[0])) - 0.05);

    CameraInfo info;
    // Not a reason to stop: info then holds what fillFromRawData() found, and setPreviewTags()
    // leaves out matrices that are missing.
    if (!getCameraInfo(&info))
        qWarning() << "No camera info found. Colors will likely be incorrect.";
    const QByteArray uniqueModel = m_metadata.uniqueCameraModel().toUtf8();

    qInfo() << "Setting top level IFD data";
    if (!setPreviewTags(tif, preview, info, uniqueModel))
        return fail("preview tags");
    qInfo() << "Writing thumbnail data";
    if (!writeImageStrip(tif, preview, true))
        return false;
    qInfo() << "Writing top level IFD to file";
    // Ends the preview directory and starts an empty one, so the tags set from here on belong to
    // the image.
    if (!TIFFWriteDirectory(tif))
        return fail("preview directory");

    qInfo() << "Setting subIFD data";
    if (!setImageTags(tif, image))
        return fail("image tags");
    qInfo() << "Converting to RAW colorspace";
    qInfo() << "Writing image data";
    if (!writeCameraImage(tif, image))
        return false;
    // The checkpoint writes the image directory but keeps it current, so its offset can still be
    // asked for. TIFFWriteDirectory moves on to a new directory.
    if (!TIFFCheckpointDirectory(tif))
        return fail("image directory");
    uint64_t subOffsets[1] = {TIFFCurrentDirOffset(tif)};
    qInfo() << "Writing subIFD to file";
    if (!TIFFWriteDirectory(tif))
        return fail("image directory");

    qInfo() << "Creating EXIF directory";
    uint64_t exifOffset = 0;
    if (!writeExifDirectory(tif, &exifOffset))
        return fail("EXIF directory");

    qInfo() << "Setting RAW and EXIF IFD values";
    // Both offsets are known only now. Directory 0 is read back from the file and the zeros that
    // setPreviewTags() put there are replaced.
    if (!TIFFSetDirectory(tif, 0) || !TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), subOffsets) ||
        !TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset))
        return fail("directory links");
    qInfo() << "Writing directories";
    // A message gathered at any earlier point counts as a failure here, even when the calls
    // themselves answered success.
    if (!TIFFWriteDirectory(tif) || !TIFFFlush(tif) || !m_tiffError.isEmpty())
        return fail("directory links");

    qInfo() << "Closing TIFF output";
    // The close may still fail, so both kinds of error are looked at again afterwards. PartialFile
    // no longer removes the file by then, hence the explicit removal in each branch.
    file.commit();
    if (output.failure() != 0) {
        m_systemError = output.failureText();
        QFile::remove(path);
        return fail("closing");
    }
    if (!m_tiffError.isEmpty()) {
        QFile::remove(path);
        return fail("closing");
    }
    updateProgress(1.0f);
    return true;
}

bool DNGWriter::setPreviewTags(TIFF *tif, const cv::Mat &preview, const CameraInfo &info,
                               const QByteArray &model) const {
    // Version 1.2 is the one that introduced the forward matrices written below.
    static const uint8_t kVersion[4] = {1, 2, 0, 0};
    bool ok = TIFFSetField(tif, TIFFTAG_DNGVERSION, kVersion) &&
              TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, kVersion) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif, TIFFTAG_SOFTWARE, kSoftware) &&
              TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE) &&
              TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(preview.cols)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(preview.rows)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (ok && !model.isEmpty())
        ok = TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, model.constData());
    // Only 3 x 3 matrices fit the three channels written here. Matrix and illuminant are set
    // together, since a colour matrix has meaning only for the light it was made for.
    if (ok && info.colorMatrix1.size() == 9)
        ok = setMatrix(tif, TIFFTAG_COLORMATRIX1, info.colorMatrix1) &&
             TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, info.calibrationIlluminant1.toInt());
    if (ok && info.colorMatrix2.size() == 9)
        ok = setMatrix(tif, TIFFTAG_COLORMATRIX2, info.colorMatrix2) &&
             TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT2, info.calibrationIlluminant2.toInt());
    // The forward matrices have no illuminant tags of their own; they share those of the colour
    // matrices with the same number.
    if (ok && info.forwardMatrix1.size() == 9)
        ok = setMatrix(tif, kForwardMatrix1, info.forwardMatrix1);
    if (ok && info.forwardMatrix2.size() == 9)
        ok = setMatrix(tif, kForwardMatrix2, info.forwardMatrix2);
    if (ok && !info.baselineExposure.isEmpty())
        ok = TIFFSetField(tif, TIFFTAG_BASELINEEXPOSURE, info.getClosestBaselineExposure(m_metadata.iso()));
    if (ok) {
        // The image samples are stored with their white balance undone, so a reader needs this
        // neutral to balance them again.
        const std::array<float, 3> neutral = m_raw->libdrumlin().neutral();
        ok = TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, uint16_t(neutral.size()), neutral.data());
    }
    // One zero offset announces one sub-directory: libtiff links the next directory it writes
    // there instead of into the main chain. write() fills in the real offsets at the end.
    uint64_t none[1] = {0};
    return ok && TIFFSetField(tif, TIFFTAG_SUBIFD, uint16_t(1), none) &&
           TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t(0));
}

bool DNGWriter::setImageTags(TIFF *tif, const cv::Mat &image) const {
    // One level per channel: black at 0 and white at 65535 tell a reader that the samples span the
    // whole 16-bit range.
    static const float kBlack[3] = {0.0f, 0.0f, 0.0f};
    static const uint32_t kWhite[3] = {65535, 65535, 65535};
    return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) &&
           TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.cols)) &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.rows)) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kLinearRaw) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
           TIFFSetField(tif, TIFFTAG_BLACKLEVEL, uint16_t(3), kBlack) &&
           TIFFSetField(tif, TIFFTAG_WHITELEVEL, uint16_t(3), kWhite);
}

bool DNGWriter::writeExifDirectory(TIFF *tif, uint64_t *offset) const {
    // This call answers 0 on success, unlike TIFFSetField. It also replaces the current directory,
    // so the image directory must have been written before.
    if (TIFFCreateEXIFDirectory(tif) != 0)
        return false;
    // Four digits for the year and five groups of a separator and two digits make 19 characters,
    // plus the closing zero.
    char stamp[20];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills a variable of this call, where localtime would share one buffer between threads.
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y:%m:%d %H:%M:%S", &local);
    qInfo() << "Writing EXIF directory";
    return TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, stamp) &&
           TIFFSetField(tif, EXIFTAG_DATETIMEDIGITIZED, stamp) && TIFFWriteCustomDirectory(tif, offset);
}

cv::Size DNGWriter::getThumbnailSize(const cv::Mat &image) const {
    return previewSize(image.size());
}

qint64 DNGWriter::pixelBytes(const cv::Size &imageSize) {
    const cv::Size preview = previewSize(imageSize);
    // For 4096 x 3072 this is 75497472 bytes for the image and 147456 for the preview. Using
    // previewSize() here as well keeps the sum in step with what getThumbnail() makes.
    return qint64(imageSize.area()) * kImageSampleBytes * kChannels + qint64(preview.area()) * kChannels;
}

cv::Mat DNGWriter::getThumbnail(const cv::Mat &image) const {
    cv::Mat resized;
    cv::resize(image, resized, getThumbnailSize(image), 0.0, 0.0, cv::INTER_LANCZOS4);
    // The profile is applied at 16 bits; writeStrips() reduces the result to 8 bits only when
    // storing it.
    cv::Mat preview = CvUtils::convert(resized, CV_16U);
    m_raw->applyCameraProfile(preview, m_metadata);
    return preview;
}

// Looks for a table key from the most direct name to the loosest: model, make and model, camera
// name, then a search. The key is used only when the raw data has no loaded profile.
bool DNGWriter::getCameraInfo(CameraInfo *info) {
    const QString model = m_metadata.model();
    const QString make = m_metadata.make();
    const QString makeModel = make + QLatin1Char(' ') + model;
    const QString cameraName = m_metadata.cameraName();
    QString key;
    if (CameraColorReader::hasCamera(model)) {
        qInfo() << "Found camera based on model:" << model;
        key = model;
    } else if (CameraColorReader::hasCamera(makeModel)) {
        qInfo() << "Found camera with make and model combination:" << makeModel;
        key = makeModel;
    } else if (!cameraName.isEmpty() && CameraColorReader::hasCamera(cameraName)) {
        qInfo() << "Found camera with camera name:" << cameraName;
        key = cameraName;
    } else {
        const QStringList found = CameraColorReader::searchCamera(model);
        // Several hits leave the key empty, as nothing here tells which of them is the right
        // camera.
        if (found.size() == 1) {
            qInfo() << "Found camera with model search:" << model;
            key = found.first();
        }
    }

    // A loaded profile wins even when a key was found, so a "Found camera" line in the log does
    // not mean that the table was used.
    const CameraProfile profile = m_raw->getCameraProfile(m_metadata);
    if (profile.isLoaded()) {
        info->setFromProfile(profile);
        return true;
    }
    if (!key.isEmpty()) {
        *info = CameraColorReader::get(key);
        return true;
    }
    qWarning() << "Missing camera color info for given metadata. Make:" << make << "Model:" << model;
    // Directly connected receivers run inside this call, before info is filled.
    emit missingCameraInfo(make, model);
    fillFromRawData(info);
    return false;
}

void DNGWriter::fillFromRawData(CameraInfo *info) const {
    // A DNG source carries its own calibrations; any other raw file has only LibRaw's
    // camera matrix, which is made for D65. Without either the file gets no colour tags.
    const TLibdrumlin snapshot = m_raw->libdrumlin();
    if (nonZero(snapshot.firstColorMatrix())) {
        info->colorMatrix1 = rationals3x3(snapshot.firstColorMatrix());
        info->forwardMatrix1 = rationals3x3(snapshot.firstForwardMatrix());
        info->calibrationIlluminant1 = CalibrationIlluminant(snapshot.firstIlluminant());
        // A second calibration is taken only beside a first one; alone it is ignored.
        if (nonZero(snapshot.secondColorMatrix())) {
            info->colorMatrix2 = rationals3x3(snapshot.secondColorMatrix());
            info->forwardMatrix2 = rationals3x3(snapshot.secondForwardMatrix());
            info->calibrationIlluminant2 = CalibrationIlluminant(snapshot.secondIlluminant());
        }
    } else if (nonZero(snapshot.cameraFromXyz())) {
        info->colorMatrix1 = rationals3x3(snapshot.cameraFromXyz());
        info->calibrationIlluminant1 = CalibrationIlluminant(kD65);
    }
}

cv::Mat DNGWriter::convertToRAWColorspace(const cv::Mat &image) const {
    const auto convertBand = [this](const cv::Mat &band) {
        // Colour space first, white balance second. An empty result is passed on as it is, to be
        // recognised by the caller.
        const cv::Mat raw = m_raw->convertColor_srgb2raw(band);
        return raw.empty() ? raw : m_raw->undoWhiteBalance(raw);
    };
    // The first band on its own: a conversion that cannot work fails (or raises its error)
    // here, once. The other bands then run side by side, each into its own rows.
    const int bands = (image.rows + kBandRows - 1) / kBandRows;
    // 100 rows make (100 + 31) / 32 = 4 bands, the last with 4 rows. rowRange() shares the image's
    // pixels, so no band is copied on the way in.
    const cv::Mat first = convertBand(image.rowRange(0, std::min(kBandRows, image.rows)));
    if (first.empty() || bands == 1)
        return first;
    cv::Mat out(image.size(), CV_16UC3);
    first.copyTo(out.rowRange(0, first.rows));
    parallelItems(cv::Range(1, bands), [&](const cv::Range &range) {
        for (int b = range.start; b < range.end; ++b) {
            const cv::Range rows(b * kBandRows, std::min((b + 1) * kBandRows, image.rows));
            // The bands cover separate rows of out, so no lock is needed. Each result must have
            // the size and type of its part of out, which copyTo() fills in place.
            convertBand(image.rowRange(rows)).copyTo(out.rowRange(rows));
        }
    });
    return out;
}

bool DNGWriter::setStripRows(TIFF *tif) const {
    // Strips of a band of rows each, handed to libtiff as they are: the samples are
    // uncompressed and in the file's own byte order, so nothing needs encoding or copying.
    const uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, uint32_t(kStripRows));
    // writeStrips() finds a strip's number by dividing by kStripRows, so a different size chosen
    // by libtiff has to fail here; rows would land in the wrong strips otherwise.
    if (rowsPerStrip != uint32_t(kStripRows) || !TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip))
        return fail("rows per strip");
    return true;
}

bool DNGWriter::writeImageStrip(TIFF *tif, const cv::Mat &image, bool thumbnail) const {
    return setStripRows(tif) && writeStrips(tif, image, 0, image.rows, thumbnail);
}

bool DNGWriter::writeCameraImage(TIFF *tif, const cv::Mat &image) const {
    if (!setStripRows(tif))
        return false;
    // The next rows are converted while the current ones are written.
    const auto convert = [this, &image](int first) {
        return convertToRAWColorspace(image.rowRange(first, std::min(first + kChunkRows, image.rows)));
    };
    // The async policy forces a thread of its own; the default one may put the work off until
    // get(), and nothing would overlap.
    std::future<cv::Mat> next = std::async(std::launch::async, convert, 0);
    // An image of 1200 rows goes in chunks from 0, 512 and 1024, the last with 176 rows.
    for (int first = 0; first < image.rows; first += kChunkRows) {
        // An exception thrown by the conversion comes out here and passes through write(), where
        // PartialFile removes the file.
        const cv::Mat rows = next.get();
        if (rows.empty()) {
            qCritical() << "Could not convert to RAW colorspace";
            return false;
        }
        // Started before the current rows are written, and one at a time, so two chunks at most
        // are held. Returning early is fine: the future's destructor waits for the task, which
        // still refers to image.
        if (first + kChunkRows < image.rows)
            next = std::async(std::launch::async, convert, first + kChunkRows);
        if (!writeStrips(tif, rows, first, image.rows, false))
            return false;
    }
    return true;
}

bool DNGWriter::writeStrips(TIFF *tif, const cv::Mat &rows, int firstRow, int totalRows,
                            bool thumbnail) const {
    const int depth = thumbnail ? CV_8U : CV_16U;
    // The preview's rows run from 0.1 to share 0, the image's from there to 0.95. A preview
    // larger than the image would push share 0 past that, so it is held at 0.95.
    const float previewEnd = std::min(m_shares[0], kLastRowsEnd);
    const float start = thumbnail ? kPreviewStart : previewEnd;
    const float span =
        thumbnail ? previewEnd - kPreviewStart : std::max(0.0f, m_shares[1] + m_shares[0] - previewEnd);
    // Gives about ten reports: 3072 rows make a step of 307. The lower bound of 1 avoids a
    // division by zero below when there are fewer than ten rows.
    const int step = std::max(1, totalRows / 10);
    for (int first = 0; first < rows.rows; first += kStripRows) {
        const cv::Mat band = rows.rowRange(first, std::min(first + kStripRows, rows.rows));
        cv::Mat strip = band.depth() == depth ? band : CvUtils::convert(band, depth);
        // libtiff gets the strip as one block of memory, so rows with gaps between them are packed
        // first.
        if (!strip.isContinuous())
            strip = strip.clone();
        // Counted from the top of the directory, not of rows, since both the progress and the
        // strip number refer to the whole image.
        const int row = firstRow + first;
        for (int i = row; i < row + strip.rows; ++i)
            if (i % step == 0)
                updateProgress(start + span * float(i) / float(totalRows));
        const tmsize_t bytes = tmsize_t(strip.total() * strip.elemSize());
        // The division is exact, because firstRow and first are multiples of kStripRows: row 768
        // is strip 3. The last strip may be shorter and is written with just its own bytes.
        if (TIFFWriteRawStrip(tif, uint32_t(row / kStripRows), strip.data, bytes) != bytes) {
            qCritical() << "Could not write scanline" << m_tiffError;
            return false;
        }
    }
    return true;
}
