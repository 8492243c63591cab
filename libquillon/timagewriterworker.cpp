/*
 * Carries an export from request to answer as a Request that moves between containers. saveImage()
 * fills it, start() files it in m_activeOutputs under a fresh id and starts a write,
 * writeFinished() moves it to m_copying, and metadataCopied() publishes the file. One that found
 * the disk full waits in m_awaitingRoom for a second start(). Success and failure both end in
 * finish(), which releases the path and wakes waiting requests. Replies from other threads are
 * delivered on this object's thread, so the containers need no lock; cancel() touches only the
 * shared cancellation record.
 */
#include "timagewriterworker.h"

#include "dngwriter.h"
#include "exportcancellation.h"
#include "exportfile_p.h"
#include "metadatacopier.h"
#include "timagewriteroutput.h"

#include <imagedata.h>
#include <imagedatakeys.h>
#include <texiftool.h>
#include <texiftoolmetadata.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kQueueLimit = 4;
constexpr int kShutdownWaitMs = 4000;

/// The system's text for a full disk, as the pixel writers report it.
QString noSpaceText() {
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

} // namespace

TImageWriterWorker::TImageWriterWorker(std::shared_ptr<ExportCancellation> cancellation, QObject *parent) :
    QObject(parent), m_cancellation(std::move(cancellation)) {}

TImageWriterWorker::~TImageWriterWorker() {
    // Copies under way end first; their outputs are then abandoned like those being written.
    for (std::unique_ptr<Copier> &copier : m_copiers)
        copier.reset();
    // Requests set aside have neither a temporary file nor a thread, so only their cancellation
    // record is closed.
    for (const Request &request : std::as_const(m_awaitingRoom))
        m_cancellation->end(request.outputPath);
    for (Request &request : m_copying) {
        ExportFile::discard(request.temporary);
        m_cancellation->end(request.outputPath);
    }
    // All are told to stop before the first is waited for, so they wind down side by side.
    for (const Request &request : std::as_const(m_activeOutputs)) {
        m_cancellation->cancel(request.outputPath);
        request.thread->quit();
    }
    // One deadline covers the whole loop: if the first thread takes 3000 of the 4000 ms, the
    // others share the 1000 that remain.
    const QDeadlineTimer deadline(kShutdownWaitMs);
    for (const Request &request : std::as_const(m_activeOutputs)) {
        if (!request.thread->wait(deadline)) {
            // Destroying a running QThread aborts the program, so this one is left alone, and with
            // it the file it may be writing and its path in the cancellation record.
            qCritical() << "Output thread still writing at shutdown:" << request.outputPath;
            continue;
        }
        delete request.thread;
        ExportFile::Temporary temporary = request.temporary;
        ExportFile::discard(temporary);
        m_cancellation->end(request.outputPath);
    }
}

bool TImageWriterWorker::isCanceled(const QString &outputPath) {
    return m_cancellation->consume(outputPath);
}

TImageWriterWorker::Copier &TImageWriterWorker::copier(int index) {
    std::unique_ptr<Copier> &slot = m_copiers[size_t(index)];
    if (!slot) {
        slot = std::make_unique<Copier>();
        slot->copier = new MetadataCopier;
        slot->thread.adopt(slot->copier);
        // The lambda runs on this object's thread and carries the index, so that metadataCopied()
        // lowers the count of the copier that did the work.
        connect(slot->copier, &MetadataCopier::copied, this,
                [this, index](quint64 id, bool succeeded) { metadataCopied(index, id, succeeded); });
        slot->thread.start();
    }
    return *slot;
}

// Ties go to the lower index: counts 1 and 1 give 0, counts 1 and 0 give 1. Asking for the counts
// also starts copiers that have not run yet.
int TImageWriterWorker::leastBusyCopier() {
    int least = 0;
    for (int i = 1; i < kCopierCount; ++i) {
        if (copier(i).inFlight < copier(least).inFlight)
            least = i;
    }
    return least;
}

void TImageWriterWorker::prepareMetadataCopy(const QStringList &samples) {
    // Any one sample readies most of a copier: ExifTool's writer is compiled on the first copy
    // from any kind of file. Loading a further kind's tables ahead took longer (about 0.23 s)
    // than its first copy loses without them (about 0.05 s), so each copier takes one sample.
    for (int i = 0; i < kCopierCount; ++i) {
        MetadataCopier *target = copier(i).copier;
        // With samples a, b and c the two copiers take a and b; with a alone both take it. An
        // empty list is passed on as it is, since a remainder by zero is undefined.
        const QStringList mine = samples.isEmpty() ? samples : QStringList{samples.at(i % samples.size())};
        QMetaObject::invokeMethod(target, [target, mine] { target->prepare(mine); });
    }
}

void TImageWriterWorker::cancel(QString outputPath) {
    if (!m_cancellation->cancel(outputPath))
        qInfo() << "Cancel ignored, no export in flight for" << outputPath;
}

void TImageWriterWorker::setReplaceExisting(bool replace) {
    m_replaceExisting = replace;
}

void TImageWriterWorker::removeStaleTemporaries(const QString &folder) {
    if (m_sweptFolders.contains(folder))
        return;
    m_sweptFolders.insert(folder);
    ExportFile::removeStale(folder);
}

void TImageWriterWorker::saveImage(std::shared_ptr<ImageData> image, QString inputPath, QString outputPath,
                                   QVariantMap imageData, QVariantMap saveOptions) {
    Request request;
    request.inputPath = inputPath;
    request.outputPath = outputPath;
    if (!image) {
        qCritical() << "Image pointer is null, cannot save image";
        fail(request, QStringLiteral("Invalid image data (empty)"));
        return;
    }
    qInfo() << "Image writer worker setting up output worker";
    qInfo() << "Image size:" << image->size();
    qInfo() << "Input file:" << inputPath;
    qInfo() << "Output file:" << outputPath;
    qInfo() << "Save options:" << saveOptions;

    request.replaceExisting = m_replaceExisting;
    // With replacing off, an output equal to its input is not an overwrite: it is published under
    // a free name and the source stays.
    request.overwrite = request.replaceExisting && ExportFile::sameEntry(inputPath, outputPath);
    if (request.overwrite)
        qInfo() << "File set to overwrite. Writing beside it and replacing it once complete.";
    removeStaleTemporaries(QFileInfo(outputPath).absolutePath());
    request.colorSpace = TExifToolMetadata(imageData.value(ImageDataKeys::kMetadata).toMap()).colorSpace();
    request.image = std::move(image);
    request.imageData = std::move(imageData);
    request.saveOptions = std::move(saveOptions);
    start(std::move(request));
}

void TImageWriterWorker::start(Request request) {
    const QString outputPath = request.outputPath;
    QString reason;
    request.temporary = ExportFile::createTemporary(outputPath, &reason);
    if (request.temporary.writePath.isEmpty()) {
        qCritical() << "Could not create a temporary output beside" << outputPath << reason;
        fail(request, QStringLiteral("Cannot open output file"));
        return;
    }

    const quint64 id = m_nextId++;
    // Taken anew for each attempt, so lacksRoom() sees only shortages that came after this write
    // began.
    request.roomRunOutsAtStart = m_roomRunOuts;
    request.thread = new QThread;
    // The request keeps its image and options, because a second attempt builds a new output from
    // them. The cancellation test captures the shared record instead of this, so an output that
    // outlives the worker can still ask it.
    auto *output = new TImageWriterOutput(
        request.image, request.inputPath, request.temporary.writePath, request.imageData, request.saveOptions,
        [cancellation = m_cancellation, outputPath] { return cancellation->consume(outputPath); });
    output->moveToThread(request.thread);
    // Once take() has told the thread to quit, these two connections free the output and the
    // thread object.
    connect(request.thread, &QThread::finished, output, &QObject::deleteLater);
    connect(request.thread, &QThread::finished, request.thread, &QObject::deleteLater);
    connect(this, &TImageWriterWorker::startWrite, output, &TImageWriterOutput::write);
    connect(
        output, &TImageWriterOutput::writeError, this,
        [this, id](const QString &, const QString &, const QString &message) { writeError(id, message); });
    connect(output, &TImageWriterOutput::writeFinished, this, [this, id] { writeFinished(id); });
    connect(
        output, &TImageWriterOutput::writeProgress, this,
        [this, outputPath](const QString &, float progress) { emit writeProgress(outputPath, progress); });
    connect(output, &TImageWriterOutput::missingCameraInfo, this, &TImageWriterWorker::missingCameraInfo);

    // The format follows the destination's suffix, not the temporary file's. The call is direct,
    // which works because the output's thread has not started yet.
    output->setFormat(QFileInfo(outputPath).suffix());
    const QString writePath = request.temporary.writePath;
    m_activeOutputs.insert(id, std::move(request));
    m_activeOutputs[id].thread->start(QThread::InheritPriority);
    emit startWrite(writePath);
    if (outputsInFlight() > kQueueLimit) {
        qInfo() << "Write queue full after adding" << outputPath;
        emit queueFull();
    }
}

bool TImageWriterWorker::awaitRoom(Request &request) {
    // Counted even when a second attempt is refused, so that lacksRoom() sees it for other outputs
    // whose metadata copy fails later.
    ++m_roomRunOuts;
    if (request.retried)
        return false;
    qInfo() << "No room for" << request.outputPath
            << "while other outputs are written; writing it again after them";
    // Removing the file gives its space back to the outputs still under way. The old thread has
    // been told to quit and frees itself, so its pointer is dropped.
    ExportFile::discard(request.temporary);
    request.temporary = {};
    request.thread = nullptr;
    request.retried = true;
    m_awaitingRoom.append(std::move(request));
    // If this was the last output in flight, no later finish() would come to wake the list.
    retryWhenIdle();
    return true;
}

void TImageWriterWorker::retryWhenIdle() {
    if (outputsInFlight() > 0 || m_awaitingRoom.isEmpty())
        return;
    Request request = m_awaitingRoom.takeFirst();
    // A cancelled request goes through fail() to finish(), which calls this method again for the
    // next one waiting.
    if (failIfCanceled(request))
        return;
    start(std::move(request));
}

bool TImageWriterWorker::lacksRoom(const Request &request) const {
    // The metadata tool says only that it could not write; it writes the whole file anew
    // beside the output before it replaces it.
    if (m_roomRunOuts != request.roomRunOutsAtStart)
        return true;
    // A written file of 80 MB needs 80 MB more for the tool's own copy, so 50 MB free counts as
    // full.
    const qint64 needed = QFileInfo(request.temporary.path).size();
    return QStorageInfo(QFileInfo(request.outputPath).absolutePath()).bytesAvailable() < needed;
}

TImageWriterWorker::Request TImageWriterWorker::take(quint64 id) {
    // An id no longer filed yields a default Request with a null thread, which the callers take as
    // nothing to do.
    Request request = m_activeOutputs.take(id);
    // Quitting leads to the thread's deletion, so from here on the pointer only tells a filed
    // request from an empty one and must not be followed.
    if (request.thread)
        request.thread->quit();
    return request;
}

void TImageWriterWorker::writeFinished(quint64 id) {
    Request request = take(id);
    if (!request.thread)
        return;
    if (failIfCanceled(request))
        return;
    QString reason;
    if (!ExportFile::giveName(request.temporary, request.outputPath, &reason)) {
        qCritical() << "Could not name the temporary output beside" << request.outputPath << reason;
        fail(request, QStringLiteral("Cannot save file"));
        return;
    }
    qInfo() << "Starting metadata copy";
    const int index = leastBusyCopier();
    Copier &chosen = copier(index);
    ++chosen.inFlight;
    MetadataCopier *target = chosen.copier;
    // The job captures values, not the request, as it runs on the copier's thread. Its reply is
    // queued to this thread, so it cannot arrive before the request is filed below.
    QMetaObject::invokeMethod(
        target, [target, id, input = request.inputPath, written = request.temporary.path,
                 colorSpace = request.colorSpace] { target->copy(id, input, written, colorSpace); });
    m_copying.insert(id, std::move(request));
}

void TImageWriterWorker::metadataCopied(int copierIndex, quint64 id, bool succeeded) {
    --copier(copierIndex).inFlight;
    // Taken out first, because retryWhenIdle() starts nothing while the request still counts as in
    // flight.
    Request request = m_copying.take(id);
    if (!succeeded) {
        // Judged once, while the written file still exists to be measured and before awaitRoom()
        // raises the count that lacksRoom() compares.
        const bool noRoom = lacksRoom(request);
        if (!noRoom || !awaitRoom(request))
            fail(request, noRoom ? noSpaceText() : QStringLiteral("Cannot copy metadata"));
        return;
    }
    // A cancellation that came while the metadata was copied still keeps the file unpublished.
    if (failIfCanceled(request))
        return;
    const QString written = request.temporary.path;
    const qlonglong fileSize = QFileInfo(written).size();
    qInfo() << "Metadata copied from" << request.inputPath << "to" << written
            << QStringLiteral("(size: %1)").arg(fileSize);
    if (request.overwrite)
        qInfo() << "Copying temp output over original input file";
    const QString published = publish(request);
    if (published.isEmpty()) {
        fail(request, request.replaceExisting ? QStringLiteral("Cannot replace output file")
                                              : QStringLiteral("Cannot save file"));
        return;
    }
    TExifTool::forgetCachedMetadata(published);
    if (request.overwrite) {
        qInfo() << "Input file overwritten";
        // The input path can be spelled differently from the output path and still name the same
        // entry, so it is forgotten separately.
        TExifTool::forgetCachedMetadata(request.inputPath);
    }
    // Listeners get the path really taken, for example name-1.ext, or the input's own spelling
    // after an overwrite. finish() still needs the requested path, under which the cancellation is
    // recorded.
    emit imageSaved(request.overwrite ? request.inputPath : published, fileSize);
    finish(request.outputPath);
}

QString TImageWriterWorker::publish(const Request &request) {
    QString reason;
    if (request.replaceExisting) {
        if (ExportFile::replace(request.temporary.path, request.outputPath, &reason))
            return request.outputPath;
        qCritical() << "Could not replace" << request.outputPath << "with" << request.temporary.path
                    << reason;
        return QString();
    }
    const QString published = ExportFile::publishNew(request.temporary.path, request.outputPath, &reason);
    if (published.isEmpty())
        qCritical() << "Could not save" << request.temporary.path << "as" << request.outputPath << reason;
    else if (published != request.outputPath)
        qInfo() << "Output name taken meanwhile, saved as" << published;
    return published;
}

void TImageWriterWorker::writeError(quint64 id, const QString &message) {
    Request request = take(id);
    if (!request.thread)
        return;
    // Only the exact text for a full disk earns a second attempt. awaitRoom() moves the request
    // away when it accepts it, so fail() runs only on a request that is still whole.
    if (message != noSpaceText() || !awaitRoom(request))
        fail(request, message);
}

bool TImageWriterWorker::failIfCanceled(Request &request) {
    if (!isCanceled(request.outputPath))
        return false;
    qInfo() << "Export canceled before it was complete:" << request.outputPath;
    fail(request, QStringLiteral("Cannot save file"));
    return true;
}

// A filed request must be out of m_activeOutputs and m_copying by now, since finish() counts both.
void TImageWriterWorker::fail(Request &request, const QString &message) {
    ExportFile::discard(request.temporary);
    emit error(request.outputPath, message);
    finish(request.outputPath);
}

void TImageWriterWorker::finish(const QString &outputPath) {
    m_cancellation->end(outputPath);
    if (outputsInFlight() <= kQueueLimit)
        emit queueReady();
    retryWhenIdle();
}

void TImageWriterWorker::estimateFileSize(QVariantMap imageData, QString extension, QVariantMap saveOptions) {
    const QString filepath = imageData.value(ImageDataKeys::kFilepath).toString();
    const auto image = imageData.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
    if (!image || image->empty()) {
        qCritical() << "Attempting to calculate file size of empty image";
        emit error(filepath, QStringLiteral("Invalid image data (empty)"));
        return;
    }
    const bool grayscale =
        imageData.value(ImageDataKeys::kColorInfo).toMap().value(ImageDataKeys::kGrayscale).toBool();
    // A DNG holds its samples uncompressed: its size follows from the pixel count, and a
    // trial in another format would say nothing about it.
    if (extension.compare(QLatin1String("dng"), Qt::CaseInsensitive) == 0) {
        emit fileSizeEstimated(filepath, extension, saveOptions,
                               DNGWriter::pixelBytes(cv::Size(image->width(), image->height())));
        return;
    }
    // The trial's name ends in the wanted extension. The object deletes the file when it goes out
    // of scope, on the failing paths too.
    QTemporaryFile trial(QStringLiteral("%1/XXXXXX.%2").arg(QDir::tempPath(), extension));
    if (!trial.open()) {
        qCritical() << "Could not create trial file for size estimate:" << trial.errorString();
        emit error(filepath, QStringLiteral("Cannot create output file"));
        return;
    }
    trial.close();
    const QString message = TImageWriterOutput::writePixels(*image, grayscale, saveOptions, trial.fileName());
    if (!message.isEmpty()) {
        emit error(filepath, message);
        return;
    }
    // The trial holds the pixels without the source's copied metadata, which a finished export
    // also carries.
    const qlonglong fileSize = QFileInfo(trial.fileName()).size();
    emit fileSizeEstimated(filepath, extension, saveOptions, fileSize);
}
