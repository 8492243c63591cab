/*
 * Answers by the path's suffix, after a look in the shared cache. RAF files are opened and their
 * header directory is walked, DNG files are judged by their colour-filter tags, and other suffixes
 * go through a chain of metadata tests. RAF and DNG answers are stored on their way out; the rest
 * are worked out on each call. The cache is locked only for a lookup or an insertion, so two
 * threads that miss on one path may both do the work.
 */
#include "rawpipelinedecision.h"

#include <tmetadata.h>

#include <QCache>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <optional>

namespace {

constexpr int kDecisionCacheSize = 1000;
constexpr int kCfaPhotometric = 32803;
constexpr qint64 kRafDirectoryOffsetPosition = 92;
constexpr quint16 kRafLayoutTag = 0x130;
constexpr quint16 kRafXTransTag = 0x131;

const QByteArray &fujiMagicHeader() {
    static const QByteArray header("FUJIFILMCCD-RAW ");
    return header;
}

// The mutex covers lookups too, since even a lookup changes QCache's order of use.
struct DecisionCache {
    QMutex mutex;
    QCache<QString, bool> cache{kDecisionCacheSize};
};

DecisionCache &decisionCache() {
    static DecisionCache instance;
    return instance;
}

// Copies the answer out while the lock is held: the pointer belongs to the cache, and another
// thread's insertion could evict and delete the value once the lock is gone.
std::optional<bool> cachedDecision(const QString &path) {
    DecisionCache &c = decisionCache();
    QMutexLocker lock(&c.mutex);
    if (const bool *answer = c.cache.object(path))
        return *answer;
    return std::nullopt;
}

// QCache takes ownership of the allocated bool and deletes it on eviction or replacement. An entry
// costs 1, so the limit of 1000 counts entries. Returning the answer lets the caller store and
// return in one expression.
bool storeDecision(const QString &path, bool answer) {
    DecisionCache &c = decisionCache();
    QMutexLocker lock(&c.mutex);
    c.cache.insert(path, new bool(answer), 1);
    return answer;
}

/// Reads a big-endian value at the current position; nullopt when the file ends first.
template <typename T> std::optional<T> readBigEndian(QFile &file) {
    char bytes[sizeof(T)];
    if (file.read(bytes, sizeof(T)) != qint64(sizeof(T)))
        return std::nullopt;
    return qFromBigEndian<T>(bytes);
}

QString hex(quint64 value) {
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

/// The metadata tests for every suffix other than RAF and DNG; first refusal wins.
bool metadataAllowsRawPipeline(const QString &suffix, const TMetadata &metadata) {
    const QString photometric = QStringLiteral("EXIF:PhotometricInterpretation");
    // A value other than CFA refuses only iiq files; for other suffixes it is logged and the tests
    // go on. A file without the tag passes.
    if (metadata.hasKey(photometric) && metadata.getKey(photometric).toInt() != kCfaPhotometric) {
        qInfo() << "Photometric Interpretation not CFA:" << metadata.getKey(photometric).toInt();
        if (suffix == QLatin1String("iiq")) {
            qInfo() << "Cannot open in RAW pipeline: Photometric Interpretation not valid for extension";
            return false;
        }
    }
    // Both balances must be present, unlike the tags tested after this, which count only when they
    // exist.
    if (!metadata.hasKey(QStringLiteral("Composite:RedBalance")) ||
        !metadata.hasKey(QStringLiteral("Composite:BlueBalance"))) {
        qInfo() << "Cannot open in RAW pipeline: Missing Red/Blue balance";
        return false;
    }
    const QString srawQuality = QStringLiteral("MakerNotes:SRAWQuality");
    if (metadata.hasKey(srawQuality) && metadata.getKey(srawQuality).toInt() != 0) {
        qInfo() << "Cannot open in RAW pipeline: Canon SRAW Quality is not 0 ("
                << metadata.getKey(srawQuality).toInt() << ")";
        return false;
    }
    const QString imageSizeRaw = QStringLiteral("MakerNotes:ImageSizeRAW");
    if (metadata.hasKey(imageSizeRaw) && metadata.getKey(imageSizeRaw).toInt() != 1) {
        qInfo() << "Cannot open in RAW pipeline: Nikon ImageSizeRAW is not Large ("
                << metadata.getKey(imageSizeRaw).toInt() << ")";
        return false;
    }
    const QString xResolution = QStringLiteral("EXIF:XResolution");
    const QString yResolution = QStringLiteral("EXIF:YResolution");
    if (metadata.hasKey(xResolution) && metadata.hasKey(yResolution)) {
        const int x = metadata.getKey(xResolution).toInt();
        const int y = metadata.getKey(yResolution).toInt();
        if (x != y) {
            qInfo() << "Cannot open in RAW pipeline: X and Y resolution do not match (" << x << "!=" << y
                    << ")";
            return false;
        }
    }
    return true;
}

} // namespace

// The path text alone is the key, so while an entry lives the metadata passed with a later call
// plays no part.
bool decideRawPipeline(const QString &path, const TMetadata &metadata) {
    if (const std::optional<bool> cached = cachedDecision(path)) {
        qInfo() << "Returning cached RAW pipeline result:" << *cached;
        return *cached;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("raf"))
        return storeDecision(path, isValidFujiFile(path));
    if (suffix == QLatin1String("dng"))
        return storeDecision(path, isValidDNGFile(path, metadata));
    return metadataAllowsRawPipeline(suffix, metadata);
}

// Finds the directory through the offset stored at byte 92, then walks its records, each a
// two-byte tag, a two-byte length and a value. One refusing tag ends the walk with false.
bool isValidFujiFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Could not open RAF file:" << path;
        return false;
    }
    const QByteArray identifier = file.read(fujiMagicHeader().size());
    if (identifier != fujiMagicHeader()) {
        qWarning() << "RAF header identifier is wrong:" << identifier;
        return false;
    }
    std::optional<qint32> offset;
    if (file.seek(kRafDirectoryOffsetPosition))
        offset = readBigEndian<qint32>(file);
    // A failed read becomes -1 and an offset with its top bit set is negative too, so the test for
    // below zero catches both.
    const qint32 directory = offset.value_or(-1);
    qInfo().noquote() << "RAW Header Offset:" << hex(quint32(directory));
    if (directory < 0 || directory >= file.size() || !file.seek(directory)) {
        qCritical() << "RAW header offset read goes past end of file, aborting check.";
        return false;
    }
    const std::optional<qint32> count = readBigEndian<qint32>(file);
    for (qint32 i = 0; count && i < *count; ++i) {
        const qint64 recordStart = file.pos();
        const std::optional<quint16> tag = readBigEndian<quint16>(file);
        const std::optional<quint16> length = readBigEndian<quint16>(file);
        if (!tag || !length)
            break;
        if (*tag == kRafLayoutTag) {
            const std::optional<quint32> layout = readBigEndian<quint32>(file);
            if (!layout)
                break;
            const quint32 v = *layout;
            // Tests all four bytes at once: each must be below 0x80, and at least one must be 4 or
            // more. So 0x00040000 passes, while 0x03020100 and 0x80040000 are refused.
            if ((v & 0x80808080u) == 0 && (v & 0xFCFCFCFCu) != 0) {
                qInfo().noquote() << "Safe Fuji Layout:" << hex(v);
            } else {
                qInfo().noquote() << "RAF file has 4x4 Fuji layout, so cannot use RAW model:" << hex(v);
                return false;
            }
        } else if (*tag == kRafXTransTag) {
            qInfo() << "RAF file has X-Trans Layout tag, so cannot use RAW model";
            return false;
        }
        // The next record is reached from this one's start, so it does not matter how much of the
        // value was read: a record at 200 with length 8 is followed by one at 212.
        if (!file.seek(recordStart + 4 + *length))
            break;
    }
    return true;
}

// Both tags must be there: a missing one refuses the file just as a wrong value does.
bool isValidDNGFile(const QString &, const TMetadata &metadata) {
    const QString photometric = QStringLiteral("EXIF:PhotometricInterpretation");
    if (!metadata.hasKey(photometric) || metadata.getKey(photometric).toInt() != kCfaPhotometric) {
        qWarning() << "No CFA Photometric Interpretation found in DNG exif data.";
        return false;
    }
    qInfo() << "DNG has a CFA image, setting to valid DNG for RAW pipeline.";
    const QString patternDim = QStringLiteral("EXIF:CFARepeatPatternDim");
    if (!metadata.hasKey(patternDim))
        return false;
    const QString pattern = metadata.getKey(patternDim).toString();
    qInfo() << "CFA Pattern:" << pattern;
    if (pattern != QLatin1String("2 2")) {
        qWarning() << "CFA Pattern Dims are not 2x2:" << pattern;
        return false;
    }
    return true;
}
