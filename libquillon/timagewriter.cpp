#include "timagewriter.h"

#include "exportcancellation.h"
#include "exportfile_p.h"
#include "timagewriterworker.h"

#include <imagedata.h>

TImageWriter::TImageWriter(QObject *parent) :
    QObject(parent), m_cancellation(std::make_shared<ExportCancellation>()),
    m_worker(new TImageWriterWorker(m_cancellation)) {
    m_workerThread.adopt(m_worker);
    // A request is in flight from the moment it is sent, so a cancellation that follows it
    // at once is kept even before the worker has taken the request up. This connection is
    // made first and is direct, so it runs before the request is queued.
    connect(
        this, &TImageWriter::saveImage, this,
        [cancellation = m_cancellation](const std::shared_ptr<ImageData> &, const QString &,
                                        const QString &outputPath) { cancellation->begin(outputPath); },
        Qt::DirectConnection);
    connect(this, &TImageWriter::saveImage, m_worker, &TImageWriterWorker::saveImage);
    connect(this, &TImageWriter::cancelExport, m_worker, &TImageWriterWorker::cancel, Qt::DirectConnection);
    connect(this, &TImageWriter::estimateFileSize, m_worker, &TImageWriterWorker::estimateFileSize);
    connect(m_worker, &TImageWriterWorker::imageSaved, this, &TImageWriter::imageSaved);
    connect(m_worker, &TImageWriterWorker::fileSizeEstimated, this, &TImageWriter::fileSizeEstimated);
    connect(m_worker, &TImageWriterWorker::writeProgress, this, &TImageWriter::writeProgress);
    connect(m_worker, &TImageWriterWorker::missingCameraInfo, this, &TImageWriter::missingCameraInfo);
    connect(m_worker, &TImageWriterWorker::error, this, &TImageWriter::errorSaving);
    connect(m_worker, &TImageWriterWorker::queueFull, this, &TImageWriter::queueFull);
    connect(m_worker, &TImageWriterWorker::queueReady, this, &TImageWriter::queueReady);
    m_workerThread.start();
}

TImageWriter::~TImageWriter() {
    m_workerThread.stop();
}

void TImageWriter::setReplaceExisting(bool replace) {
    m_replaceExisting = replace;
    // Queued like the requests, so it holds from the next request on.
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, replace] { worker->setReplaceExisting(replace); });
}

void TImageWriter::prepareMetadataCopy(const QStringList &samples) {
    QMetaObject::invokeMethod(m_worker,
                              [worker = m_worker, samples] { worker->prepareMetadataCopy(samples); });
}

int TImageWriter::metadataCopierCount() {
    return TImageWriterWorker::kCopierCount;
}

QString TImageWriter::numberedPath(const QString &path, int k) {
    return ExportFile::numberedPath(path, k);
}

void TImageWriter::queueFull() {
    if (m_writeQueueFull)
        return;
    m_writeQueueFull = true;
    emit canWriteChanged();
}

void TImageWriter::queueReady() {
    if (!m_writeQueueFull)
        return;
    m_writeQueueFull = false;
    emit canWriteChanged();
}
