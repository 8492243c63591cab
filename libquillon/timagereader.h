#pragma once

#include "workerthread.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class TImageReaderWorker;

/// Opens images for the user interface and the command line: set `filepath` and the image-data
/// map arrives in `imagedata`, or a text in `error`. Metadata and pixels are read on a worker
/// thread of the reader's own. Use it only from the thread that created
/// it; results arrive there as queued signals, and results or errors of a path that is no
/// longer current are dropped.
class TImageReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filepath READ filepath WRITE setFilepath NOTIFY filepathChanged)
    Q_PROPERTY(QVariantMap imagedata READ imagedata NOTIFY imagedataChanged)
    Q_PROPERTY(bool applyCameraProfile MEMBER m_applyCameraProfile)
    Q_PROPERTY(bool applyLensCorrection MEMBER m_applyLensCorrection)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit TImageReader(QObject *parent = nullptr);
    ~TImageReader() override;

    QString filepath() const { return m_filepath; }
    QVariantMap imagedata() const { return m_imagedata; }
    QString error() const { return m_error; }
    QString status() const { return m_status; }
    bool loading() const { return m_loading; }

    /// True when the current image carries a lens correction.
    Q_INVOKABLE bool hasLensCorrection() const;
    /// Loads the current path again with the current options.
    Q_INVOKABLE void reload();
    /// Lets go of the current image, its raw data and lens correction, keeping the path and
    /// announcing nothing: for a caller that has taken the image-data map over, so that its
    /// copy alone keeps the pixels alive.
    void releaseImage();
    /// Starts the worker's ExifTool now instead of with the first read, and reads filePath's
    /// metadata into the process's metadata cache, announcing nothing: for a caller that has
    /// time to spare before it asks for that file.
    void prepareMetadataRead(const QString &filePath);

signals:
    void imagedataChanged();
    void filepathChanged();
    void errorChanged();
    void statusChanged();
    void loadingChanged();
    void startLoadImage(QString filePath, QVariantMap metadata, QVariantMap options);
    void startReadMetadata(QString filePath);
    /// The metadata that prepareMetadataRead read, for a caller that sizes the file's read
    /// before it asks for it.
    void metadataPrepared(QString filePath, QVariantMap metadata);

public slots:
    void loadImage();
    void setFilepath(const QString &newFilepath);
    void imageLoaded(const QVariantMap &imageData);
    void loadError(const QString &error, const QString &filePath);
    void clear();
    void prepareLoadImage(const QString &filePath, const QVariantMap &metadata);

private slots:
    void setStatus(const QString &status);

private:
    void setLoading(bool loading);

    QVariantMap m_imagedata;
    QString m_filepath;
    QString m_error;
    QString m_status;
    bool m_applyCameraProfile = false;
    bool m_applyLensCorrection = true;
    bool m_loading = false;
    TImageReaderWorker *m_worker = nullptr; // owned by m_thread
    WorkerThread m_thread{QStringLiteral("TImageReaderWorker")};
};
