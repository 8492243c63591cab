#pragma once

#include "exportfile_p.h"
#include "workerthread.h"

#include <QColorSpace>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <array>
#include <memory>

class ExportCancellation;
class ImageData;
class MetadataCopier;
class QThread;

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
/// Outputs written side by side share the disk: one large file can fill it while small ones
/// that would have fitted alone fail. An output that fails for lack of room (writing, or copying
/// its metadata onto a disk that is full) is therefore written once more, alone, when the writes
/// in flight have ended; it fails for good only when that second attempt finds no room either.
///
/// Replacements and size estimates run on this worker's thread; metadata copies run on copier
/// threads of their own, two outputs' copies side by side.
class TImageWriterWorker : public QObject {
    Q_OBJECT
public:
    /// Metadata copiers, each with an ExifTool interpreter of its own.
    static constexpr int kCopierCount = 2;

    /// cancellation is the record shared with the front and the outputs.
    explicit TImageWriterWorker(std::shared_ptr<ExportCancellation> cancellation, QObject *parent = nullptr);
    /// Cancels the outputs still in flight, waits briefly for their threads and removes
    /// their temporary files.
    ~TImageWriterWorker() override;

    /// Answers whether a cancellation of outputPath was requested, consuming it.
    bool isCanceled(const QString &outputPath);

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
    /// Starts the metadata copiers, each readied for copies from files like one of samples in
    /// turn, unless they run already; returns at once.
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
        // What a second attempt needs, kept until the request is answered.
        std::shared_ptr<ImageData> image;
        QVariantMap imageData;
        QVariantMap saveOptions;
        bool retried = false;
        quint64 roomRunOutsAtStart = 0; // m_roomRunOuts when its write started
    };

    /// One metadata copier on its thread, and the copies it has been given.
    struct Copier {
        WorkerThread thread{QStringLiteral("MetadataCopier")};
        MetadataCopier *copier = nullptr; // owned by thread
        int inFlight = 0;
    };

    /// Starts writing the request's temporary file on an output thread of its own.
    void start(Request request);
    /// Sets a request that failed for lack of room aside for a second attempt, unless it has
    /// had one; answers false when it has, and the caller fails it.
    bool awaitRoom(Request &request);
    /// Starts the first output waiting for room once no other output is in flight.
    void retryWhenIdle();
    /// Whether a failed metadata copy of the request may have found the disk full: its file
    /// system has less room than the written file, or another output ran out of room while
    /// this one was in flight.
    bool lacksRoom(const Request &request) const;
    /// The copier, started on first use.
    Copier &copier(int index);
    /// The copier with the fewest copies given.
    int leastBusyCopier();
    void writeFinished(quint64 id);
    /// The written file's metadata copy has ended; the output is published or failed.
    void metadataCopied(int copierIndex, quint64 id, bool succeeded);
    void writeError(quint64 id, const QString &message);
    /// Answers a request with an error; its temporary file is removed.
    void fail(Request &request, const QString &message);
    /// Fails the request when its cancellation was asked for.
    bool failIfCanceled(Request &request);
    /// The request's answer has been sent: the path leaves the cancellation record and the
    /// queue reports ready when 4 or fewer outputs remain.
    void finish(const QString &outputPath);
    /// Outputs being written or getting their metadata.
    qsizetype outputsInFlight() const { return m_activeOutputs.size() + m_copying.size(); }
    Request take(quint64 id);
    /// Puts the finished temporary file in place; answers the path it took, empty on failure.
    QString publish(const Request &request);
    /// Removes what killed processes left in folder, once per folder and process.
    void removeStaleTemporaries(const QString &folder);

    std::shared_ptr<ExportCancellation> m_cancellation;
    std::array<std::unique_ptr<Copier>, kCopierCount> m_copiers;
    QHash<quint64, Request> m_activeOutputs; // being written
    QHash<quint64, Request> m_copying;       // written, getting their metadata
    QList<Request> m_awaitingRoom;           // failed for lack of room, to be written again
    quint64 m_nextId = 0;
    quint64 m_roomRunOuts = 0; // outputs that have failed for lack of room
    bool m_replaceExisting = true;
    QSet<QString> m_sweptFolders;
};
