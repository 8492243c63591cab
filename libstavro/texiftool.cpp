#include "texiftool.h"

#include <exiftool.h>
#include <osutils.h>
#include <texiftoolmetadata.h>

#include <QCache>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSize>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr qsizetype kMaxCacheCost = 100000000;
constexpr double kSrgbColorSpace = 1;
constexpr double kUncalibratedColorSpace = 65535;
constexpr char kSoftware[] = VELMORA_APP_NAME " " VELMORA_APP_VERSION;
constexpr char kDefaultProfileName[] = "Adobe Standard";

/// What identifies one state of a file: a file replaced in place, or rewritten, differs.
struct FileSignature {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    static FileSignature of(const QString &path) {
        FileSignature signature;
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return signature;
        signature.size = info.st_size;
        signature.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        signature.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        signature.inode = info.st_ino;
        signature.device = info.st_dev;
        return signature;
    }
    bool operator==(const FileSignature &o) const {
        return size == o.size && modifiedNs == o.modifiedNs && changedNs == o.changedNs && inode == o.inode &&
               device == o.device;
    }
};

struct CacheEntry {
    FileSignature signature;
    QVariantMap metadata;
};

QCache<QString, CacheEntry> g_metadataCache(kMaxCacheCost);
QMutex g_cacheMutex;

/// Releases a value of the handle's library when it goes out of scope.
class Data {
public:
    Data(ExifTool *handle, ExifData *value) : m_handle(handle), m_value(value) {}
    ~Data() { exifdata_Destroy(m_handle, m_value); }
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    ExifData *get() const { return m_value; }

private:
    ExifTool *m_handle;
    ExifData *m_value;
};

ExifData *stringList(ExifTool *handle, std::initializer_list<const char *> texts) {
    ExifData *list = exifdata_CreateList();
    for (const char *text : texts)
        exifdata_Append(handle, list, exifdata_CreateString(text));
    return list;
}

QString textOf(const ExifData *value) {
    return QString::fromUtf8(exifdata_String(value));
}

QVariant dataToVariant(ExifData *value) {
    const int type = exifdata_Type(value);
    switch (type) {
    case exifdata_TypeNumber:
        return exifdata_Number(value);
    case exifdata_TypeString:
        return textOf(value);
    case exifdata_TypeBuffer: {
        size_t length = 0;
        const void *bytes = exifdata_Buffer(value, &length);
        return QByteArray(static_cast<const char *>(bytes), qsizetype(length));
    }
    case exifdata_TypeList: {
        QVariantList list;
        const size_t count = exifdata_Length(value);
        list.reserve(qsizetype(count));
        for (size_t i = 0; i < count; ++i)
            list.append(dataToVariant(const_cast<ExifData *>(exifdata_Item(value, i))));
        return list;
    }
    case exifdata_TypeHash: {
        QVariantMap map;
        exifdata_RewindKeys(value);
        while (const char *key = exifdata_NextKey(value))
            map.insert(QString::fromUtf8(key),
                       dataToVariant(const_cast<ExifData *>(exifdata_Value(value, key))));
        return map;
    }
    default:
        qDebug() << "Unhandled exifdata type" << type;
        return QVariant();
    }
}

qsizetype variantSize(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Double:
        return 8;
    case QMetaType::QString:
        return 2 * value.toString().size();
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QVariantList: {
        qsizetype size = 0;
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            size += variantSize(item);
        return size;
    }
    case QMetaType::QVariantMap: {
        qsizetype size = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            size += 2 * it.key().size() + variantSize(it.value());
        return size;
    }
    default:
        qDebug() << "Unhandled QVariant type" << value.typeId();
        return 8;
    }
}

/// What a written output holds, as its own file says.
struct OutputFacts {
    QSize size;
    bool grey = false;
};

/// Reads the facts from the output's metadata map (family-1 keys). The largest image in the
/// file is the picture; a DNG's first directory is only its preview.
OutputFacts outputFactsOf(const QVariantMap &metadata) {
    OutputFacts facts;
    const QString widthSuffix = QStringLiteral(":ImageWidth");
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!it.key().endsWith(widthSuffix))
            continue;
        const QString group = it.key().chopped(widthSuffix.size());
        const QVariant height = metadata.value(group + QStringLiteral(":ImageHeight"));
        const QSize size(it.value().toInt(), height.toInt());
        if (height.isValid() &&
            qint64(size.width()) * size.height() > qint64(facts.size.width()) * facts.size.height())
            facts.size = size;
    }
    const auto number = [&](const char *key) {
        const QVariant value = metadata.value(QString::fromLatin1(key));
        return value.isValid() ? value.toInt() : -1;
    };
    const int pngColorType = number("PNG:ColorType");
    const int photometric = number("IFD0:PhotometricInterpretation");
    facts.grey = number("File:ColorComponents") == 1 || pngColorType == 0 || pngColorType == 4 ||
                 photometric == 0 || photometric == 1;
    return facts;
}

/// True for an ICC profile of grey data (the header's data colour space).
bool isGreyProfile(const QByteArray &icc) {
    return icc.size() >= 20 && icc.mid(16, 4) == "GRAY";
}

/// Replaces what file holds with bytes; true only when every byte reached it. A full disk
/// takes part of a write without an error, or refuses a buffered one only when it is flushed.
bool writeWhole(QFile &file, const QByteArray &bytes) {
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

QString writeIccFile(const QString &name, QColorSpace::NamedColorSpace colorSpace) {
    const QString directory = OSUtils::applicationDataDirectory();
    if (directory.isEmpty())
        return QString(); // reported by the lookup
    const QString path = QStringLiteral("%1/%2").arg(directory, name);
    QFile file(path);
    if (!writeWhole(file, QColorSpace(colorSpace).iccProfile()))
        qWarning() << "Unable to write ICC profile:" << path << file.errorString();
    return path;
}

/// The tags a copy takes from its source, in the order that gives each its priority.
ExifData *copiedTags(ExifTool *handle) {
    return stringList(handle, {"ICC_Profile", "gps:all", "*", "XMP:ColorTemperature"});
}

} // namespace

TExifTool::TExifTool(QObject *parent) : QObject(parent) {
    start();
}

TExifTool::TExifTool(const QStringList &copySamples, QObject *parent) : QObject(parent) {
    m_start = std::thread([this, copySamples] {
        start();
        if (!m_handle)
            return;
        // The first step of a copy, undone at once: the tables it loaded stay loaded.
        const Data tags(m_handle, copiedTags(m_handle));
        for (const QString &sample : copySamples) {
            exiftool_SetNewValuesFromFile(m_handle, QFile::encodeName(sample).constData(), tags.get());
            exiftool_SetNewValue(m_handle, nullptr, nullptr, nullptr);
        }
        qDebug() << "Prepared exiftool for copies from" << copySamples.size() << "files";
    });
}

TExifTool::~TExifTool() {
    awaitStart();
    exiftool_Destroy(m_handle);
}

void TExifTool::start() {
    qDebug() << "Creating exiftool";
    m_handle = exiftool_Create();
    if (!m_handle) {
        qCritical() << "Unable to create exiftool: the Perl interpreter or Image::ExifTool is missing";
        return;
    }
    Data options(m_handle, exifdata_CreateList());
    exifdata_Append(m_handle, options.get(), exifdata_CreateString("PrintConv"));
    exifdata_Append(m_handle, options.get(), exifdata_CreateNumber(0));
    exifdata_Append(m_handle, options.get(), exifdata_CreateString("RequestTags"));
    exifdata_Append(m_handle, options.get(), exifdata_CreateString("ICC_Profile:ICC_Profile"));
    exiftool_Options(m_handle, options.get());
    qDebug() << "Created exiftool";
}

void TExifTool::awaitStart() {
    if (m_start.joinable())
        m_start.join();
}

void TExifTool::readMetadata(const QString &filePath) {
    awaitStart();
    const FileSignature signature = FileSignature::of(filePath);
    QVariantMap metadata;
    bool cached = false;
    {
        QMutexLocker lock(&g_cacheMutex);
        if (const CacheEntry *entry = g_metadataCache.object(filePath)) {
            if (entry->signature == signature) {
                metadata = entry->metadata;
                cached = true;
            } else {
                g_metadataCache.remove(filePath);
            }
        }
    }
    if (cached) {
        qInfo() << "Returning cached metadata";
        emit readFinished(filePath, metadata);
        return;
    }

    metadata = getMetadata(filePath, filePath.toLower().endsWith(QLatin1String(".dng")));
    qDebug() << "Exiftool metadata count:" << metadata.size();
    const qsizetype cost = variantSize(metadata);
    qDebug() << "Exiftool metadata size:" << cost;

    // A failure may pass (a file still being written, a disk that comes back): only
    // successful reads are kept.
    if (!metadata.isEmpty() && !metadata.contains(QStringLiteral("ExifTool:Error"))) {
        QMutexLocker lock(&g_cacheMutex);
        g_metadataCache.insert(filePath, new CacheEntry{signature, metadata}, cost);
    }
    emit readFinished(filePath, metadata);
}

QVariantMap TExifTool::getMetadata(const QString &filePath, bool familyOne) {
    QVariantMap metadata;
    Data options(m_handle, exifdata_CreateList());
    if (!exiftool_ExtractInfo(m_handle, QFile::encodeName(filePath).constData(), options.get())) {
        qCritical() << "Unable to run ExtractInfo" << filePath;
        return metadata;
    }
    Data info(m_handle, exiftool_GetInfo(m_handle, nullptr));
    Data tags(m_handle, exiftool_GetTagList(m_handle, info.get()));
    const size_t count = exifdata_Length(tags.get());
    for (size_t i = 0; i < count; ++i) {
        const char *key = exifdata_String(exifdata_Item(tags.get(), i));
        if (!key)
            continue;
        const Data name(m_handle, exiftool_GetTagName(m_handle, key));
        const QString tagName = textOf(name.get());
        const QVariant value = dataToVariant(const_cast<ExifData *>(exifdata_Value(info.get(), key)));
        // Only the first occurrence of a tag has a key without a copy suffix.
        if (tagName == QString::fromUtf8(key)) {
            const Data group(m_handle, exiftool_GetGroup(m_handle, key, "0"));
            metadata.insert(textOf(group.get()) + QLatin1Char(':') + tagName, value);
        }
        if (familyOne) {
            const Data group(m_handle, exiftool_GetGroup(m_handle, key, "1"));
            metadata.insert(textOf(group.get()) + QLatin1Char(':') + tagName, value);
        }
    }
    return metadata;
}

QString TExifTool::lastError() {
    const Data tags(m_handle, stringList(m_handle, {"Error"}));
    Data info(m_handle, exiftool_GetInfo(m_handle, tags.get()));
    const QString error = textOf(exifdata_Value(info.get(), "Error"));
    return error.isEmpty() ? QStringLiteral("ExifTool could not write the file") : error;
}

bool TExifTool::copyMetadata(const QString &inputPath, const QString &outputPath, QColorSpace colorSpace) {
    awaitStart();
    if (!m_handle) {
        const QString error = QStringLiteral("ExifTool is not available");
        qCritical() << "Unable to copy metadata to" << outputPath << error;
        emit copyFailed(inputPath, outputPath, error);
        return false;
    }
    // Pending values live in the handle until cleared; clear them whichever way this returns,
    // so that no tag of this copy (a GPS position above all) reaches the next output.
    struct ClearPending {
        ExifTool *handle;
        ~ClearPending() { exiftool_SetNewValue(handle, nullptr, nullptr, nullptr); }
    } clearPending{m_handle};

    const QByteArray source = QFile::encodeName(inputPath);
    const QByteArray destination = QFile::encodeName(outputPath);
    // What the output is and what the source said, before anything is pending: the tags must
    // describe the written pixels, not the source's.
    const OutputFacts output = outputFactsOf(getMetadata(outputPath, true));
    const QVariantMap sourceTags = sourceMetadata(inputPath);
    {
        const Data tags(m_handle, copiedTags(m_handle));
        if (!exiftool_SetNewValuesFromFile(m_handle, source.constData(), tags.get()))
            qWarning() << "Unable to read the metadata to copy from" << inputPath;
    }
    const Data writeOptions(m_handle, exifdata_CreateList());
    exifdata_Append(m_handle, writeOptions.get(), exifdata_CreateString("Protected"));
    exifdata_Append(m_handle, writeOptions.get(), exifdata_CreateNumber(1));
    const auto setValue = [&](const char *tag, ExifData *value) {
        const Data owned(m_handle, value);
        exiftool_SetNewValue(m_handle, tag, owned.get(), writeOptions.get());
    };

    const auto deleteValue = [&](const char *tag) {
        exiftool_SetNewValue(m_handle, tag, nullptr, writeOptions.get());
    };

    const bool dng = QFileInfo(outputPath).suffix().compare(QLatin1String("dng"), Qt::CaseInsensitive) == 0;
    const QString suffix = QFileInfo(outputPath).suffix().toLower();
    const bool tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    // Pixels without a known colour space are sRGB, and a DNG's rendering is sRGB.
    const QColorSpace srgb(QColorSpace::SRgb);
    const QColorSpace target = dng || !colorSpace.isValid() ? srgb : colorSpace;
    const QByteArray sourceIcc = sourceTags.value(QStringLiteral("ICC_Profile:ICC_Profile")).toByteArray();
    if (output.grey) {
        // A colour profile on grey pixels is wrong; a grey one still describes them.
        if (!sourceIcc.isEmpty() && !isGreyProfile(sourceIcc)) {
            deleteValue("ICC_Profile");
            deleteValue("XMP-photoshop:ICCProfileName");
        }
    } else {
        const bool wideNamed =
            target == QColorSpace(QColorSpace::AdobeRgb) || target == QColorSpace(QColorSpace::ProPhotoRgb);
        const bool sourceDescribes =
            (sourceIcc.isEmpty() || QColorSpace::fromIccProfile(sourceIcc) == target) &&
            TExifToolMetadata(sourceTags).colorSpace() == target;
        if (wideNamed || !sourceDescribes) {
            const QByteArray icc = target.iccProfile();
            setValue("ICC_Profile", exifdata_CreateBuffer(icc.constData(), size_t(icc.size())));
            deleteValue("XMP-photoshop:ICCProfileName");
            setValue("ColorSpace",
                     exifdata_CreateNumber(target == srgb ? kSrgbColorSpace : kUncalibratedColorSpace));
        }
        // The interoperability directory is not carried by the copy; it is written anew, except
        // in a TIFF, whose EXIF directory has none.
        if (tiff)
            deleteValue("InteropIndex");
        else if (target == srgb)
            setValue("InteropIndex", exifdata_CreateString("R98"));
        else if (target == QColorSpace(QColorSpace::AdobeRgb))
            setValue("InteropIndex", exifdata_CreateString("R03"));
        else
            deleteValue("InteropIndex");
    }

    // Sizes, orientation and thumbnail are those of the written image. A TIFF or DNG states its
    // size in its own directory, and its EXIF directory may not repeat it or the JPEG's channel
    // order (readers take the copied size, a short, for a mistyped tag).
    if (tiff || dng) {
        deleteValue("ExifImageWidth");
        deleteValue("ExifImageHeight");
        deleteValue("ComponentsConfiguration");
    } else if (output.size.isValid() && !output.size.isEmpty()) {
        setValue("ExifImageWidth", exifdata_CreateNumber(output.size.width()));
        setValue("ExifImageHeight", exifdata_CreateNumber(output.size.height()));
    }
    deleteValue("XMP-tiff:ImageWidth");
    deleteValue("XMP-tiff:ImageHeight");
    deleteValue("IFD1:all");
    setValue("Orientation", exifdata_CreateNumber(1));
    setValue("Software", exifdata_CreateString(kSoftware));
    // "IMG_1.DNG" is as much a DNG as "img_1.dng".
    if (dng) {
        QString profileName = QString::fromLatin1(kDefaultProfileName);
        {
            QMutexLocker lock(&g_cacheMutex);
            const CacheEntry *entry = g_metadataCache.object(inputPath);
            const QString key = QStringLiteral("EXIF:ProfileName");
            if (entry && entry->metadata.contains(key)) {
                profileName = entry->metadata.value(key).toString();
                qInfo() << "Using embedded ProfileName value:" << profileName;
            }
        }
        setValue("EXIF:ProfileName", exifdata_CreateString(profileName.toUtf8().constData()));
    }

    const int written = exiftool_WriteInfo(m_handle, destination.constData());
    // The output changed whatever happened; an earlier read of it no longer holds.
    forgetCachedMetadata(outputPath);
    if (written == 0) {
        const QString error = lastError();
        qCritical() << "Unable to write metadata to" << outputPath << error;
        emit copyFailed(inputPath, outputPath, error);
        return false;
    }
    emit copyFinished(inputPath, outputPath);
    return true;
}

QVariantMap TExifTool::sourceMetadata(const QString &inputPath) {
    const FileSignature signature = FileSignature::of(inputPath);
    {
        QMutexLocker lock(&g_cacheMutex);
        const CacheEntry *entry = g_metadataCache.object(inputPath);
        if (entry && entry->signature == signature)
            return entry->metadata;
    }
    return getMetadata(inputPath, false);
}

void TExifTool::saveMetadataToFile(const QString &inputPath, const QString &outputPath) {
    awaitStart();
    const QVariantMap metadata = getMetadata(inputPath, false);
    QFile file(outputPath);
    if (!writeWhole(file,
                    QJsonDocument(QJsonObject::fromVariantMap(metadata)).toJson(QJsonDocument::Indented)))
        qWarning() << "Unable to write metadata to" << outputPath << file.errorString();
    file.close();
    emit saveFinished(outputPath);
}

QString TExifTool::proPhotoFile() {
    static const QString path = writeIccFile(QStringLiteral("ProPhoto.icc"), QColorSpace::ProPhotoRgb);
    return path;
}

QString TExifTool::adobeFile() {
    static const QString path = writeIccFile(QStringLiteral("Adobe.icc"), QColorSpace::AdobeRgb);
    return path;
}

void TExifTool::forgetCachedMetadata(const QString &filePath) {
    QMutexLocker lock(&g_cacheMutex);
    g_metadataCache.remove(filePath);
}
