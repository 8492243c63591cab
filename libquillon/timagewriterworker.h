#pragma once

#include "exportfile_p.h"

#include <QColorSpace>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

class ExportCancellation;
class ImageData;
class QThread;
class TExifTool;

/// The export queue behind TImageWriter, on the writer's worker thread. Every save request
/// gets a thread of its own whose TImageWriterOutput writes a hidden temporary file beside
/// the destination; this worker then copies the source's metadata onto it and publishes it in
/// one step, so a failed, cancelled or interrupted export never leaves a partial file under
/// the destination's name and never touches the file it would have replaced. Publishing either
/// replaces the destination's entry (a link there included, never followed) or, while existing
/// files are kept, takes the first free name of name.ext, name-1.ext, name-2.ext… at that very
/// moment. Temporary files left by a killed process are removed when an export next goes into
/// their folder. Each request is answered exactly once, by imageSaved or error.
///
/// Metadata copies, replacements and size estimates run on this worker's thread.
class TImageWriterWorker : public QObject {
    Q_OBJECT
public:
    /// cancellation is the record shared with the front and the outputs.
    explicit TImageWriterWorker(std::shared_ptr<ExportCancellation> cancellation, QObject *parent = nullptr);
    /// Cancels the outputs still in flight, waits briefly for their threads and removes
    /// their temporary files.
    ~TImageWriterWorker() override;

    /// Answers whether a cancellation of outputPath was requested, consuming it.
    bool isCanceled(const QString &outputPath);
    TExifTool *getExiftool();

signals:
    void imageSaved(QString outputPath, qlonglong fileSize);
    void fileSizeEstimated(QString id, QString extension, QVariantMap saveOptions, qlonglong fileSize);
    void writeProgress(QString outputPath, float progress);
    void error(QString outputPath, QString error);
    void startWrite(QString outputPath);
    void queueFull();
    void queueReady();
    void missingCameraInfo(QString make, QString model);

public slots:
    void saveImage(std::shared_ptr<ImageData> image, QString inputPath, QString outputPath,
                   QVariantMap imageData, QVariantMap saveOptions);
    void estimateFileSize(QVariantMap imageData, QString extension, QVariantMap saveOptions);
    /// Records a cancellation of an output in flight; runs on the thread that asks.
    void cancel(QString outputPath);
    /// Whether later requests replace what stands at their output path (true at first).
    void setReplaceExisting(bool replace);
    /// Starts the metadata copier, readied for copies from files like samples, unless it
    /// exists already; returns at once.
    void prepareMetadataCopy(const QStringList &samples);

private:
    /// One save request from its start to its answer.
    struct Request {
        QString inputPath;
        QString outputPath;              // as the caller spelled it; every report names it
        ExportFile::Temporary temporary; // the file being written beside the destination
        bool overwrite = false;          // the output replaces its own source
        bool replaceExisting = true;
        QColorSpace colorSpace;
        QThread *thread = nullptr;
    };

    void writeFinished(quint64 id);
    void writeError(quint64 id, const QString &message);
    /// Answers a request with an error; its temporary file is removed.
    void fail(Request &request, const QString &message);
    /// The request's answer has been sent: the path leaves the cancellation record and the
    /// queue reports ready when 4 or fewer outputs remain.
    void finish(const QString &outputPath);
    Request take(quint64 id);
    /// Puts the finished temporary file in place; answers the path it took, empty on failure.
    QString publish(const Request &request);
    /// Removes what killed processes left in folder, once per folder and process.
    void removeStaleTemporaries(const QString &folder);

    std::shared_ptr<ExportCancellation> m_cancellation;
    std::unique_ptr<TExifTool> m_exifTool;
    QHash<quint64, Request> m_activeOutputs;
    quint64 m_nextId = 0;
    bool m_replaceExisting = true;
    QSet<QString> m_sweptFolders;
};
