#include "batchmemorygate.h"

#include "imagedata.h"
#include "memorybudget.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;
constexpr qint64 kDefaultBound = 1024 * kMebibyte;

// Bytes per pixel, measured on the batch's raw and photograph roads: 16-bit RGB is 6; a raw
// read adds the sensor data and LibRaw's buffers, or the planes a lens correction is applied
// to (measured peaks: 31 on the D1 NEF, corrected, 17 on the G2 CRW). Processing holds the input, its
// float working copy, Autopilot's analysis and the result, and works on three three-channel
// float copies of one tile at a time (the engine's tiles are 2048 pixels square, with
// margins): 63 to 68 in all, measured on the D1 NEF and the G2 CRW.
constexpr qint64 kReadBytesPerPixel = 12;
constexpr qint64 kRawReadBytesPerPixel = 32;
constexpr qint64 kProcessBytesPerPixel = 30;
constexpr qint64 kTileBytesPerPixel = 36;
constexpr qint64 kTilePixels = 2304 * 2304;

// Debian's Image::ExifTool in an interpreter of its own: with the tables a read needs, and
// with the writer compiled for copies as well (measured resident sizes).
constexpr qint64 kReadInterpreterBytes = 28 * kMebibyte;
constexpr qint64 kCopyInterpreterBytes = 56 * kMebibyte;

} // namespace

qint64 BatchMemoryGate::defaultBound() {
    const qint64 configured = QSettings().value(QStringLiteral("batchMemoryBudgetMB")).toLongLong();
    if (configured > 0)
        return configured * kMebibyte;
    return std::min(kDefaultBound, MemoryBudget::bytes());
}

qint64 BatchMemoryGate::imageBound(qint64 batchBound, qint64 resident, int readInterpreters,
                                   int copyInterpreters) {
    const qint64 outside =
        resident + readInterpreters * kReadInterpreterBytes + copyInterpreters * kCopyInterpreterBytes;
    return std::max<qint64>(0, batchBound - outside);
}

bool BatchMemoryGate::admits(qint64 bytes) const {
    return m_estimates.empty() || m_held + bytes <= m_bound;
}

bool BatchMemoryGate::admits(int file, qint64 bytes) const {
    const auto it = m_estimates.find(file);
    return m_held - (it == m_estimates.end() ? 0 : it->second) + bytes <= m_bound;
}

void BatchMemoryGate::hold(int file, qint64 bytes) {
    qint64 &estimate = m_estimates[file];
    m_held += bytes - estimate;
    estimate = bytes;
}

void BatchMemoryGate::release(int file) {
    const auto it = m_estimates.find(file);
    if (it == m_estimates.end())
        return;
    m_held -= it->second;
    m_estimates.erase(it);
}

qint64 BatchMemoryGate::declaredPixels(const QVariantMap &metadata) {
    static const QRegularExpression pair(QStringLiteral("^\\s*(\\d+)\\D+(\\d+)\\s*$"));
    const QRegularExpressionMatch size =
        pair.match(metadata.value(QStringLiteral("Composite:ImageSize")).toString());
    if (size.hasMatch())
        return size.captured(1).toLongLong() * size.captured(2).toLongLong();
    // Without the composite size, the largest width and height of one group.
    const QString widthSuffix = QStringLiteral(":ImageWidth");
    qint64 largest = 0;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!it.key().endsWith(widthSuffix))
            continue;
        const QString group = it.key().chopped(widthSuffix.size());
        const qint64 height = metadata.value(group + QStringLiteral(":ImageHeight")).toLongLong();
        largest = std::max(largest, it.value().toLongLong() * height);
    }
    return largest;
}

qint64 BatchMemoryGate::readingBytes(qint64 pixels, bool raw) {
    return pixels * (raw ? kRawReadBytesPerPixel : kReadBytesPerPixel);
}

qint64 BatchMemoryGate::processingBytes(qint64 pixels) {
    return pixels * kProcessBytesPerPixel + std::min(pixels, kTilePixels) * kTileBytesPerPixel;
}

qint64 BatchMemoryGate::imageBytes(const ImageData *image) {
    if (!image)
        return 0;
    const cv::Mat colour = image->mat();
    qint64 bytes = qint64(colour.total() * colour.elemSize());
    if (image->hasAlpha()) {
        const cv::Mat alpha = image->alphaMat();
        bytes += qint64(alpha.total() * alpha.elemSize());
    }
    return bytes;
}
