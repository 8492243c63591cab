/*
 * Answers questions about image files from two sources: fixed extension lists and what Qt or the
 * image library reports about a path. The format helpers all rest on the raw list, so one entry
 * there changes the file filters, the raw test and the export extension together. The path and URL
 * helpers wrap Qt calls and keep nothing. Reading a size from a path goes through the cache first
 * and opens the file only when the entry is missing or out of date.
 */
#include "timageutils.h"

#include <imagefileinput.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <OpenImageIO/imageio.h>

TImageUtils::TImageUtils(QObject *parent) : QObject(parent) {}

// Entries must be lower case: isRawFile() and getExportExtension() lower-case their argument
// before searching here, so an upper-case entry would match nothing.
QStringList TImageUtils::rawFileFormats() {
    return {QStringLiteral("3fr"), QStringLiteral("ari"),  QStringLiteral("arw"), QStringLiteral("sr2"),
            QStringLiteral("srf"), QStringLiteral("bay"),  QStringLiteral("bmq"), QStringLiteral("cap"),
            QStringLiteral("iiq"), QStringLiteral("cine"), QStringLiteral("crw"), QStringLiteral("cr2"),
            QStringLiteral("cr3"), QStringLiteral("cs1"),  QStringLiteral("dc2"), QStringLiteral("dcr"),
            QStringLiteral("drf"), QStringLiteral("dsc"),  QStringLiteral("kc2"), QStringLiteral("k25"),
            QStringLiteral("kdc"), QStringLiteral("dng"),  QStringLiteral("erf"), QStringLiteral("exr"),
            QStringLiteral("fff"), QStringLiteral("hdr"),  QStringLiteral("mos"), QStringLiteral("ia"),
            QStringLiteral("mef"), QStringLiteral("mdc"),  QStringLiteral("mrw"), QStringLiteral("nef"),
            QStringLiteral("nrw"), QStringLiteral("orf"),  QStringLiteral("pef"), QStringLiteral("ptx"),
            QStringLiteral("pxn"), QStringLiteral("qtk"),  QStringLiteral("raf"), QStringLiteral("raw"),
            QStringLiteral("rdc"), QStringLiteral("rw2"),  QStringLiteral("rwl"), QStringLiteral("rwz"),
            QStringLiteral("srw"), QStringLiteral("sti"),  QStringLiteral("x3f")};
}

QStringList TImageUtils::nonRawFileFormats() {
    return {QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("jpg"),
            QStringLiteral("jpeg"), QStringLiteral("jp2"),  QStringLiteral("j2k"),  QStringLiteral("tif"),
            QStringLiteral("tiff"), QStringLiteral("png"),  QStringLiteral("tga"),  QStringLiteral("webp"),
            QStringLiteral("ppm"),  QStringLiteral("pgm"),  QStringLiteral("pbm"),  QStringLiteral("pnm")};
}

QStringList TImageUtils::supportedFileFormats() {
    return nonRawFileFormats() + rawFileFormats();
}

QString TImageUtils::anyCaseGlob(const QString &extension) {
    QString glob = QStringLiteral("*.");
    for (const QChar c : extension) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        // Characters without case, such as digits, go in as they are: "cr2" becomes "*.[cC][rR]2".
        glob += lower == upper ? QString(c) : QStringLiteral("[%1%2]").arg(lower, upper);
    }
    return glob;
}

bool TImageUtils::isRawFile(const QString &filePath) {
    // A name without a dot has an empty suffix, which is not in the list, so it counts as not raw.
    return rawFileFormats().contains(QFileInfo(filePath).suffix().toLower());
}

QString TImageUtils::getExportExtension(const QString &originalExtension, const QString &outputExtension) {
    if (originalExtension.isEmpty())
        return QString();
    const bool raw = rawFileFormats().contains(originalExtension.toLower());
    const QString output = outputExtension.toLower();
    // For "preserve", "NEF" gives "dng" while "JPG" comes back as "JPG", in its own letter case.
    if (output == QLatin1String("preserve"))
        return raw ? QStringLiteral("dng") : originalExtension;
    if (output == QLatin1String("dng"))
        return raw ? QStringLiteral("dng") : QStringLiteral("tiff");
    // The caller's spelling is returned, not the lower-cased copy used for comparing: "PNG" stays
    // "PNG".
    return outputExtension;
}

QString TImageUtils::urlToString(const QUrl &url) const {
    if (url.isLocalFile())
        return url.toLocalFile();
    qWarning() << "urlToString got a non-file URL. Conversion may miss special characters.";
    qWarning() << "URL:" << url;
    qWarning() << "URL to String:" << url.toString();
    return url.toString();
}

QUrl TImageUtils::stringToUrl(const QString &string) const {
    // fromLocalFile() takes the text as a plain path, so a "#" or "%" in a file name stays part of
    // the name instead of being read as URL syntax.
    return QUrl::fromLocalFile(string);
}

QString TImageUtils::getFilename(const QString &filePath) const {
    return QFileInfo(filePath).fileName();
}

QString TImageUtils::getBaseName(const QString &filePath) const {
    // Only the last suffix is cut: "a.b.tif" gives "a.b", which matches getExtension() returning
    // "tif".
    return QFileInfo(filePath).completeBaseName();
}

QString TImageUtils::getPath(const QString &filePath) const {
    return QFileInfo(filePath).path();
}

QString TImageUtils::getExtension(const QString &filePath) const {
    return QFileInfo(filePath).suffix();
}

QSize TImageUtils::imageSize(const QString &path) {
    // The time is taken before the header is read. If the file changes in between, the entry
    // carries the older time and the next call reads the file again.
    const QDateTime changed = QFileInfo(path).fileTime(QFileDevice::FileMetadataChangeTime);
    const QUrl key(path, QUrl::TolerantMode);
    if (const TSizeInfo *cached = m_sizeCache.object(key)) {
        // A file that is gone has no time; its old size must not be served.
        if (changed.isValid() && !(cached->time < changed))
            return cached->size;
    }

    QString error;
    auto in = openImageInput(path, nullptr, &error);
    if (!in) {
        qWarning() << "Could not get image size:" << error;
        // Drops the entry of an earlier successful read. Failures are not cached, so the next call
        // tries to open the file again.
        m_sizeCache.remove(key);
        return QSize(-1, -1);
    }
    // A reference into the open input, so size and orientation are both taken from it before
    // close().
    const OIIO::ImageSpec &spec = in->spec();
    QSize size(spec.width, spec.height);
    if (const OIIO::ParamValue *orientation = spec.find_attribute("Orientation", OIIO::TypeUnknown, false)) {
        const int value = orientation->get_int();
        // Orientations 5 to 8 include a quarter turn, so width and height swap: 6000 x 4000 stored
        // with orientation 6 is reported as 4000 x 6000. Without the attribute the stored size
        // stands.
        if (value >= 5 && value <= 8)
            size.transpose();
    }
    in->close();
    // The cache takes ownership of the entry. Each one costs 1 against QCache's default limit of
    // 100, so the least recently used sizes are dropped beyond that.
    m_sizeCache.insert(key, new TSizeInfo{size, changed}, 1);
    return size;
}

QSize TImageUtils::imageSize(std::shared_ptr<ImageData> image) const {
    if (!image)
        return QSize(-1, -1);
    return QSize(image->width(), image->height());
}

bool TImageUtils::isEmpty(std::shared_ptr<ImageData> image) const {
    return !image || image->empty();
}

bool TImageUtils::isEmpty(const QRect &rect) const {
    return rect.isEmpty();
}

std::shared_ptr<ImageData> TImageUtils::blankImage() const {
    // The other helpers accept this null pointer: isEmpty() returns true for it and imageSize()
    // returns QSize(-1, -1).
    return nullptr;
}

bool TImageUtils::isValidVariant(const QVariant &variant) const {
    // Tests for a type, not for content: a variant holding a null image pointer is still valid.
    return variant.isValid();
}
