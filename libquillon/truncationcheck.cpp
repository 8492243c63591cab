/*
 * Finds TIFF and DNG files that were cut short by comparing where their picture data should lie
 * with the file's size, without decoding pixels. endsEarly() filters by suffix and signature, then
 * opens the file with libtiff and walks the main directories and the sub-directories they list.
 * One strip or tile reaching past the end settles the answer as true. A file of another kind, or
 * one that cannot be opened, answers false, so false does not prove a file whole.
 */
#include "truncationcheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

/// libtiff's errors about a file go to the log instead of to standard error.
int logTiffError(TIFF *, void *path, const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    qWarning() << "TIFF check of" << *static_cast<const QString *>(path) << (module ? module : "") << text;
    // A nonzero answer keeps libtiff from passing the error on to its global handler.
    return 1;
}

/// Cameras' private tags make libtiff warn about every raw file; the check needs none of them.
int ignoreTiffWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

bool looksLikeTiff(const QString &path) {
    static const QStringList kSuffixes{"tif", "tiff", "dng"};
    if (!kSuffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The asterisk is 42, for classic TIFF, and the plus is 43, for BigTIFF, each in both byte
    // orders.
    const QByteArray head = file.read(4);
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4) ||
           head == QByteArray("II+\0", 4) || head == QByteArray("MM\0+", 4);
}

/// True when a strip or tile of the current directory reaches beyond fileSize.
bool directoryEndsEarly(TIFF *tif, uint64_t fileSize) {
    const uint32_t count = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t length = TIFFGetStrileByteCount(tif, i);
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        // Subtracting avoids an overflow of offset plus length: with size 1000, offset 900 and
        // length 200, 200 exceeds the 100 left. A length of 0 has no data to miss.
        if (length > 0 && (offset > fileSize || length > fileSize - offset))
            return true;
    }
    return false;
}

std::vector<uint64_t> subDirectories(TIFF *tif) {
    uint16_t count = 0;
    uint64_t *offsets = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets) || !offsets)
        return {};
    // Copied because libtiff owns the array and may free it when another directory is set.
    return std::vector<uint64_t>(offsets, offsets + count);
}

} // namespace

QString TruncationCheck::endsEarlyText() {
    return QStringLiteral("The file ends early: part of the picture is missing");
}

bool TruncationCheck::endsEarly(const QString &path) {
    if (!looksLikeTiff(path))
        return false;
    const uint64_t fileSize = uint64_t(QFileInfo(path).size());
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &logTiffError, const_cast<QString *>(&path));
    TIFFOpenOptionsSetWarningHandlerExtR(options, &ignoreTiffWarning, nullptr);
    // Without mapping: only the directories are read.
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
        TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options), &TIFFClose);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    const tdir_t directories = TIFFNumberOfDirectories(tif.get());
    for (tdir_t d = 0; d < directories; ++d) {
        if (!TIFFSetDirectory(tif.get(), d))
            return false;
        if (directoryEndsEarly(tif.get(), fileSize))
            return true;
        for (const uint64_t offset : subDirectories(tif.get())) {
            // This changes the current directory; the outer loop returns to the main chain by
            // index.
            if (TIFFSetSubDirectory(tif.get(), offset) && directoryEndsEarly(tif.get(), fileSize))
                return true;
        }
    }
    return false;
}
