#pragma once

#include "workerthread.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ExportCancellation;
class ImageData;
class TImageWriterWorker;

/// Saves processed images for the user interface and the command line. Callers emit the
/// request signals (saveImage, estimateFileSize, cancelExport) and learn the outcome from the
/// report signals: every save request and every estimate is answered exactly once, by
/// imageSaved or fileSizeEstimated, or by errorSaving. Use it from the thread that created
/// it; reports arrive there as queued signals. canWrite turns false while more than 4 outputs
/// are in flight, and callers hold further requests back until it is true again.
class TImageWriter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY canWriteChanged)
public:
    explicit TImageWriter(QObject *parent = nullptr);
    ~TImageWriter() override;

    bool canWrite() const { return !m_writeQueueFull; }

    /// Whether a finished output replaces what stands at its path (the default). When false,
    /// nothing is ever replaced: an output whose name is taken when it is finished (by another
    /// program, or by an earlier output) is saved under the first free name of name-1.ext,
    /// name-2.ext…, and imageSaved names the path it got. Holds for requests sent afterwards.
    void setReplaceExisting(bool replace);
    bool replaceExisting() const { return m_replaceExisting; }

    /// Readies the metadata copy for outputs of files like samples (a batch's first input of
    /// each kind, say) beside the caller's work, so that the first outputs do not wait for it.
    void prepareMetadataCopy(const QStringList &samples);

    /// The ExifTool interpreters a writer starts for its metadata copies; each stays for the
    /// writer's life.
    static int metadataCopierCount();

    /// The k-th numbered form of an output path: "name.ext" becomes "name-k.ext".
    static QString numberedPath(const QString &path, int k);

signals:
    /// Stops the write of outputPath when it is in flight; otherwise nothing is recorded.
    void cancelExport(QString outputPath);
    void saveImage(std::shared_ptr<ImageData> image, QString inputPath, QString outputPath,
                   QVariantMap imageData, QVariantMap saveOptions);
    /// Answered with the size of a trial file written in the format of extension.
    void estimateFileSize(QVariantMap imageData, QString extension, QVariantMap saveOptions);
    void imageSaved(QString outputPath, qlonglong fileSize);
    void fileSizeEstimated(QString id, QString extension, QVariantMap saveOptions, qlonglong fileSize);
    void errorSaving(QString outputPath, QString error);
    void writeProgress(QString outputPath, float progress);
    void canWriteChanged();
    void missingCameraInfo(QString make, QString model);

public slots:
    void queueFull();
    void queueReady();

private:
    bool m_writeQueueFull = false;
    bool m_replaceExisting = true;
    std::shared_ptr<ExportCancellation> m_cancellation;
    TImageWriterWorker *m_worker = nullptr; // owned by m_workerThread
    WorkerThread m_workerThread{QStringLiteral("TImageWriterWorker")};
};
