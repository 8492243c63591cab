/*
 * Runs reads in two steps on a worker, joined by signals. A new path goes out with
 * startReadMetadata; the worker's metadataRead comes back to prepareLoadImage, which adds the
 * options and sends startLoadImage, and imageLoaded or loadError ends the read. A read under way
 * is not cancelled: its replies carry their path, and those that differ from m_filepath are
 * ignored.
 */
#include "timagereader.h"

#include "timagereaderworker.h"

#include <imagedata.h>
#include <imagedatakeys.h>
#include <lenscorrection.h>
#include <timageutils.h>

#include <QDebug>

// A declaration is enough, as only a null shared_ptr to it is made here.
class TRawData;

namespace {

/// "uid", "image" and "metadata" as they stand when there is no image.
void resetImageKeys(QVariantMap &map) {
    map.insert(ImageDataKeys::kUid, QString());
    map.insert(ImageDataKeys::kImage, QVariant::fromValue(std::shared_ptr<ImageData>()));
    map.insert(ImageDataKeys::kMetadata, QVariant());
}

} // namespace

TImageReader::TImageReader(QObject *parent) : QObject(parent), m_worker(new TImageReaderWorker) {
    resetImageKeys(m_imagedata);
    m_thread.adopt(m_worker);
    connect(m_worker, &TImageReaderWorker::imageLoaded, this, &TImageReader::imageLoaded);
    connect(m_worker, &TImageReaderWorker::error, this, &TImageReader::loadError);
    connect(m_worker, &TImageReaderWorker::statusChanged, this, &TImageReader::setStatus);
    connect(this, &TImageReader::startReadMetadata, m_worker, &TImageReaderWorker::readMetadata);
    connect(m_worker, &TImageReaderWorker::metadataRead, this, &TImageReader::prepareLoadImage);
    connect(m_worker, &TImageReaderWorker::metadataPrepared, this, &TImageReader::metadataPrepared);
    // loadImage is overloaded; the form with three arguments is the one that takes the options.
    connect(this, &TImageReader::startLoadImage, m_worker,
            qOverload<QString, QVariantMap, QVariantMap>(&TImageReaderWorker::loadImage));
    m_thread.start();
}

TImageReader::~TImageReader() {
    m_thread.stop();
}

void TImageReader::prepareMetadataRead(const QString &filePath) {
    // Runs in the worker's thread, with its own copy of the path. The answer comes as
    // metadataPrepared, so it never reaches prepareLoadImage and starts no image read.
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, filePath] { worker->prepareMetadataRead(filePath); });
}

void TImageReader::setFilepath(const QString &newFilepath) {
    if (newFilepath == m_filepath)
        return;
    qInfo() << "Loading file:" << newFilepath;
    m_filepath = newFilepath;
    emit filepathChanged();
    if (m_filepath.isEmpty())
        return;
    setLoading(true);
    loadImage();
}

void TImageReader::loadImage() {
    qDebug() << "Reading metadata";
    setStatus(QStringLiteral("Reading metadata"));
    emit startReadMetadata(m_filepath);
}

void TImageReader::prepareLoadImage(const QString &filePath, const QVariantMap &metadata) {
    // The metadata of a path left meanwhile would only start a read whose result is dropped.
    if (filePath != m_filepath)
        return;
    // A raw file is corrected once it is developed; the lens database loads meanwhile, now that
    // the read's ExifTool work is done and before anything that the read's start sets going.
    if (m_applyLensCorrection && TImageUtils::isRawFile(filePath))
        LensCorrection::preloadDatabase();
    // The options are taken only now, so a change made while the metadata was read still counts.
    // The worker also builds the uid from them, so other options give the same file another uid.
    const QVariantMap options{{ImageDataKeys::kApplyCameraProfile, m_applyCameraProfile},
                              {ImageDataKeys::kApplyLensCorrection, m_applyLensCorrection}};
    emit startLoadImage(filePath, metadata, options);
}

void TImageReader::imageLoaded(const QVariantMap &imageData) {
    setStatus(QString());
    // If the path goes from a to b while a is decoded, a's image ends here and loading stays true
    // until b's reply.
    if (imageData.value(ImageDataKeys::kFilepath).toString() != m_filepath)
        return;
    m_imagedata = imageData;
    // The worker's map has the options only as text within the uid, so they get keys of their own.
    m_imagedata.insert(ImageDataKeys::kApplyCameraProfile, m_applyCameraProfile);
    m_imagedata.insert(ImageDataKeys::kApplyLensCorrection, m_applyLensCorrection);
    emit imagedataChanged();
    if (!m_error.isEmpty()) {
        m_error.clear();
        emit errorChanged();
    }
    setLoading(false);
}

void TImageReader::loadError(const QString &error, const QString &filePath) {
    setStatus(QString());
    if (filePath != m_filepath)
        return;
    qCritical() << "Error loading image:" << error;
    // The image data is left as it was, so the previous image outlives a failed read.
    m_error = error;
    emit errorChanged();
    setLoading(false);
}

void TImageReader::setStatus(const QString &status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void TImageReader::clear() {
    // Releasing comes first, so that whoever handles filepathChanged no longer finds the old
    // image.
    releaseImage();
    setFilepath(QString());
    emit imagedataChanged();
}

void TImageReader::releaseImage() {
    resetImageKeys(m_imagedata);
    m_imagedata.insert(ImageDataKeys::kColorInfo, QVariantMap());
    // The raw data and lens correction belong to the image that is gone.
    m_imagedata.insert(ImageDataKeys::kRaw, QVariant::fromValue(std::shared_ptr<TRawData>()));
    m_imagedata.insert(ImageDataKeys::kLensCorrection,
                       QVariant::fromValue(std::shared_ptr<LensCorrection>()));
}

// setFilepath ignores an unchanged path, and changing an option starts no read, so this goes
// straight to loadImage.
void TImageReader::reload() {
    setLoading(true);
    loadImage();
}

bool TImageReader::hasLensCorrection() const {
    // A missing key, as before the first image, also yields a null pointer and so false.
    return m_imagedata.value(ImageDataKeys::kLensCorrection).value<std::shared_ptr<LensCorrection>>() !=
           nullptr;
}

void TImageReader::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}
