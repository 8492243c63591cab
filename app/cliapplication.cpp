#include "cliapplication.h"

#include "appcontext.h"
#include "batchcrashnotice.h"
#include "consoleoutput_p.h"
#include "imagedatakeys.h"
#include "memorybudget.h"
#include "startup.h"
#include "timageutils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

#include <malloc.h>
#include <unistd.h>

namespace {

using Stage = BatchLaneScheduler::Stage;

/// Heaps the allocator keeps for the batch's threads. Left to itself it gives every thread
/// that reads, processes or writes a heap of its own, each of which keeps the images freed in
/// it: the batch's resident memory then grows to about twice what its images take.
constexpr int kAllocatorHeaps = 2;

/// Hands the pages of freed images back to the system; called when a file leaves a stage.
void returnFreedMemory() {
    malloc_trim(0);
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv) {
    if (QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QCoreApplication>(argc, argv);
}

QString flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void writeReadError(const QString &path, const QString &reason) {
    writeErr(QStringLiteral("Could not read file '") + path + QStringLiteral("' Error: ") + reason);
}

/// What reading a file takes, by its metadata; 0 when the metadata tells no size.
qint64 readEstimate(const QString &path, const QVariantMap &metadata) {
    return BatchMemoryGate::readingBytes(BatchMemoryGate::declaredPixels(metadata),
                                         TImageUtils::isRawFile(path));
}

/// Minutes and seconds, as a person reads a running clock.
QString clockText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CLIApplication::CLIApplication(int &argc, char **argv) : m_app(makeApplication(argc, argv)) {
    mallopt(M_ARENA_MAX, kAllocatorHeaps);
    setApplicationIdentity();

    QSet<QString> unrepresentableArguments;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // Names are bytes; one that does not come back unchanged from text names no file.
        const QByteArray bytes(argv[i]);
        const QString argument = QFile::decodeName(bytes);
        if (QFile::encodeName(argument) != bytes)
            unrepresentableArguments.insert(argument);
        arguments << argument;
    }
    m_parser = BatchArgumentParser(std::move(unrepresentableArguments));
    m_files = parseArgs(arguments);
    m_namer = OutputNamer(m_options);
    m_writerOptions = BatchWriterOptions(m_options);
    m_writer.setReplaceExisting(m_options.overwriteFiles);

    m_controls.setModelParamInfo(m_lanes[0].engine.modelParamInfo());
    // The upscaling and subject preferences shape the settings of images as they are
    // loaded, so they are read before loading.
    applyStoredLoadingPreferences();
    m_controls.loadImages(m_files, false);

    m_readingFile.fill(-1);
    for (int i = 0; i < kReaderCount; ++i) {
        TImageReader *reader = &m_readers[size_t(i)];
        connect(reader, &TImageReader::imagedataChanged, this, [this, i] { imageReadFinished(i); });
        connect(reader, &TImageReader::errorChanged, this, [this, i] { imageReadFailed(i); });
        // Sent while the read starts, with the metadata that tells the image's size.
        connect(reader, &TImageReader::startLoadImage, this,
                [this, i](const QString &, const QVariantMap &metadata) { estimateRead(i, metadata); });
        connect(reader, &TImageReader::metadataPrepared, this, &CLIApplication::estimatePreparedRead);
    }
    for (int i = 0; i < BatchLaneScheduler::kLaneCount; ++i) {
        const TEngineController *engine = &m_lanes[size_t(i)].engine;
        connect(engine, &TEngineController::autoPilotFinished, this,
                [this, i](const QString &, const QVariantMap &settings) { autoPilotFinished(i, settings); });
        connect(engine, &TEngineController::procResultChanged, this, [this, i] { engineFinished(i); });
        connect(engine, &TEngineController::autoPilotFailed, this,
                [this, i](const QString &, const QString &message) { engineFailed(i, message); });
        connect(engine, &TEngineController::procError, this,
                [this, i](const QString &message) { engineFailed(i, message); });
        connect(engine, &TEngineController::canceled, this, &CLIApplication::engineCanceled);
    }
    connect(&m_writer, &TImageWriter::imageSaved, this, &CLIApplication::imageSaved);
    connect(&m_writer, &TImageWriter::errorSaving, this, &CLIApplication::errorSaving);
    connect(&m_writer, &TImageWriter::canWriteChanged, this, &CLIApplication::canWrite);
    // Queued: a run of files that fail at once must not nest one call per file.
    connect(this, &CLIApplication::startNext, this, &CLIApplication::processFiles, Qt::QueuedConnection);
    connect(this, &CLIApplication::fileSaved, this, &CLIApplication::checkFinished);
}

CLIApplication::~CLIApplication() = default;

void CLIApplication::applyStoredLoadingPreferences() {
    const QSettings settings;
    m_controls.setAutoUpscalingType(settings.value("autopilotUpscalingType").toString());
    m_controls.setAutoUpscalingFactor(settings.value("autopilotUpscalingFactor").toInt());
    m_controls.setDefaultSubjectType(settings.value("autopilotSubjectType").toString());
}

int CLIApplication::run(const AppContext &context) {
    qInfo() << "[CLI] Running CLI";
    if (!m_parser.argumentsValid())
        return -3;
    for (const QString &name : std::as_const(m_parser.unrepresentableInputs()))
        writeReadError(name, QStringLiteral("The file name cannot be represented"));
    for (const QString &folder : std::as_const(m_parser.unreadableFolders()))
        writeErr(QStringLiteral("Could not read folder '") + folder +
                 QStringLiteral("' Error: Permission denied"));
    m_failedCount += int(m_parser.unrepresentableInputs().size() + m_parser.unreadableFolders().size());
    if (imageCount() == 0) {
        writeErr(QStringLiteral("No valid image files passed"));
        return -1;
    }
    m_crashNotice = std::make_unique<BatchCrashNotice>(m_controls.loadedImages());
    const QSettings settings;
    const int copiers = m_options.skipProcessing ? 0 : TImageWriter::metadataCopierCount();
    m_scheduler = BatchLaneScheduler(BatchMemoryGate::imageBound(
        BatchMemoryGate::defaultBound(), MemoryBudget::residentBytes(), kReaderCount, copiers));
    // Usage events stay off until the user turns them on in the graphical mode.
    m_tracker.setEnabled(settings.value("allowEventTracking", false).toBool());
    m_tracker.setDev(context.property("isDev").toBool());
    m_tracker.setUniqueId(settings.value("uniqueId").toString());
    m_tracker.track(QStringLiteral("CLI Started"), startedEventParameters());

    for (Lane &lane : m_lanes) {
        lane.engine.setModelDirectory(context.property("modelDirectory").toString());
        lane.engine.setFaceDetection(settings.value("autopilotFaceDetection", true).toBool());
        lane.engine.setSharpenBlurs(
            settings.value("autopilotSharpenBlurs", QStringList{"medium", "high"}).toStringList());
    }
    m_controls.setCurrentIndex(-1, false);
    // Readying ExifTool for the first metadata copy from a kind of file takes longer than any
    // copy after it; done beside the first reads, it never holds up an output. It starts once
    // each reader's first read has its metadata, by when a raw file's lens database has begun
    // to load. That load holds the process alone: begun during the readying, which is one long
    // call, it would wait for it, and every read would wait behind it.
    const qsizetype firstReads = std::min<qsizetype>(kReaderCount, imageCount());
    if (!m_options.skipProcessing)
        for (TImageReader &reader : m_readers)
            connect(
                &reader, &TImageReader::startLoadImage, &m_writer,
                [this, firstReads] {
                    if (++m_firstReadsSized == firstReads)
                        m_writer.prepareMetadataCopy(copySamples());
                },
                Qt::SingleShotConnection);

    m_progressOnTerminal = isatty(STDERR_FILENO) == 1;
    m_runClock.start();
    QTimer::singleShot(0, this, &CLIApplication::processFiles);
    // The first reader starts its ExifTool with its read, the others at once after it and read
    // the metadata of the file each reads first: those files then wait for no ExifTool.
    QTimer::singleShot(0, this, [this, firstReads] {
        for (qsizetype i = 1; i < firstReads; ++i)
            m_readers[size_t(i)].prepareMetadataRead(m_controls.loadedImages().at(i));
    });
    connect(this, &CLIApplication::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    printSummary();
    QCoreApplication::exec();
    qInfo() << "[CLI] CLI finished";
    return m_failedCount + m_damagedCount > 0 ? 1 : 0;
}

QStringList CLIApplication::copySamples() const {
    // Each takes a fraction of a second, all before the first output arrives.
    constexpr qsizetype kMaxSamples = 4;
    QStringList samples;
    QSet<QString> kinds;
    for (const QString &path : m_controls.loadedImages()) {
        const QString kind = QFileInfo(path).suffix().toLower();
        if (kinds.contains(kind))
            continue;
        kinds.insert(kind);
        samples << path;
        if (samples.size() == kMaxSamples)
            break;
    }
    return samples;
}

QVariantMap CLIApplication::startedEventParameters() const {
    return {
        {"overwrite", m_options.overwriteFiles},
        {"recursive", m_options.recurseDirectories},
        {"files_total", qint64(imageCount())},
        {"custom_output_folder", !m_options.outputFolder.isEmpty()},
        {"output_format", outputFormatToString(m_options.outputFormat)},
        {"jpeg_quality", m_options.jpegQuality},
        {"png_compression", m_options.pngCompression},
        {"tiff_compression", getTiffCompressionValue()},
        {"tiff_bitdepth", m_options.tiffBitDepth},
    };
}

void CLIApplication::printSummary() const {
    writeOut(QStringLiteral("Application settings: "));
    writeOut(QStringLiteral("Overwrite Files: ") + flag(m_options.overwriteFiles));
    writeOut(QStringLiteral("Recurse Directories: ") + flag(m_options.recurseDirectories));
    writeOut(QStringLiteral("Input File Count: ") + QString::number(imageCount()));
    writeOut(QStringLiteral("Output Folder: ") +
             (m_options.outputFolder.isEmpty() ? QStringLiteral("Source folder") : m_options.outputFolder));
    writeOut(QStringLiteral("Output Format: ") + outputFormatToString(m_options.outputFormat));
    const bool preserve = m_options.outputFormat == OutputFileFormat::Preserve;
    if (preserve || m_options.outputFormat == OutputFileFormat::JPEG)
        writeOut(QStringLiteral("Jpeg quality: ") + QString::number(m_options.jpegQuality));
    if (preserve || m_options.outputFormat == OutputFileFormat::PNG)
        writeOut(QStringLiteral("Png compression level: ") + QString::number(m_options.pngCompression));
    if (preserve || m_options.outputFormat == OutputFileFormat::TIFF) {
        writeOut(QStringLiteral("Tiff compression: ") + getTiffCompressionValue());
        writeOut(QStringLiteral("Tiff bit depth: ") + QString::number(m_options.tiffBitDepth));
    }
}

void CLIApplication::finishFile(int file, bool succeeded) {
    if (m_crashNotice)
        m_crashNotice->setState(file, BatchCrashNotice::State::Done);
    if (!succeeded)
        ++m_failedCount;
    ++m_finishedCount;
    emit fileSaved();
}

void CLIApplication::processFiles() {
    if (m_aborted)
        return;
    startProcessing();
    startAutopilot();
    startReading();
}

bool CLIApplication::appliesCameraProfile(const QString &path) const {
    const bool toRgbFormat = m_options.outputFormat == OutputFileFormat::JPEG ||
                             m_options.outputFormat == OutputFileFormat::PNG ||
                             m_options.outputFormat == OutputFileFormat::TIFF;
    return TImageUtils::isRawFile(path) && toRgbFormat;
}

void CLIApplication::startAutopilot() {
    // Files go on in the batch's order, whichever read ends first; a failed read is
    // reported in its turn.
    for (auto next = m_readOutcomes.find(m_nextToAutopilot); next != m_readOutcomes.end();
         next = m_readOutcomes.find(m_nextToAutopilot)) {
        if (!next->second.error.isEmpty()) {
            const QString error = next->second.error;
            m_readOutcomes.erase(next);
            reportReadFailure(m_nextToAutopilot++, error);
            continue;
        }
        const auto image = next->second.data.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
        // The engine would refuse it without an answer.
        if (!image) {
            qCritical() << "[CLI] Image data carries no image:"
                        << m_controls.loadedImages().at(m_nextToAutopilot);
            m_readOutcomes.erase(next);
            dropFile(m_nextToAutopilot++, false);
            continue;
        }
        // A file enters an engine with the memory its processing will take.
        const qint64 bytes = BatchMemoryGate::processingBytes(qint64(image->width()) * image->height());
        const int laneIndex = m_scheduler.enter(m_nextToAutopilot, bytes);
        if (laneIndex < 0)
            return;
        reportReadWarning(m_nextToAutopilot, next->second.data.value(ImageDataKeys::kReadWarning).toString());
        const QString note = next->second.data.value(ImageDataKeys::kReadNote).toString();
        if (!note.isEmpty())
            writeErr(QStringLiteral("File '") + m_controls.loadedImages().at(m_nextToAutopilot) +
                     QStringLiteral("' Note: ") + note);
        Lane &lane = m_lanes[size_t(laneIndex)];
        const int file = m_nextToAutopilot++;
        lane.job.data = std::move(next->second.data);
        m_readOutcomes.erase(next);
        const QString path = m_controls.loadedImages().at(file);
        lane.engine.setShouldApplyCameraProfile(appliesCameraProfile(path));
        lane.engine.setInputImage(lane.job.data);
        // Autopilot keeps the file's upscaling (from the stored preferences) and subject settings.
        lane.engine.setParams(m_controls.getControls(file));
        lane.engine.autoPilot(lane.job.data, QVariantMap());
    }
}

void CLIApplication::startProcessing() {
    // Back-pressure: a new file enters processing only while the writer accepts outputs.
    for (int earliest = m_scheduler.nextToProcess(); m_writerReady && earliest >= 0;
         earliest = m_scheduler.nextToProcess()) {
        Lane *next = &m_lanes[size_t(earliest)];
        m_scheduler.setStage(earliest, Stage::Processing);
        const Job &job = next->job;
        const auto image = job.data.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
        next->engine.setShouldApplyCameraProfile(appliesCameraProfile(job.path));
        next->engine.startProc(job.data, image->roi(), job.controls);
    }
}

void CLIApplication::startReading() {
    // Files are read while the engines work on earlier ones, as many at once as there are
    // readers and no more ahead of Autopilot.
    const qsizetype n = imageCount();
    while (!m_allRead && m_nextToRead - m_nextToAutopilot < kReaderCount) {
        const auto free = std::find(m_readingFile.begin(), m_readingFile.end(), -1);
        // A read is admitted once the one before it has told its size, unless its own size is
        // known already: one read at most is in flight at a size not yet known.
        const qint64 known = m_nextToRead < n ? preparedReadEstimate(m_nextToRead) : -1;
        const bool admitted = known >= 0
                                  ? m_scheduler.memory().admits(known)
                                  : m_sizingFile < 0 && m_scheduler.memory().admits(m_largestReadEstimate);
        if (free == m_readingFile.end() || (m_nextToRead < n && !admitted))
            return;
        qInfo() << "[CLI] Processing file" << m_nextToRead + 1 << "/" << n;
        if (m_nextToRead >= n) {
            m_allRead = true;
            qInfo() << "[CLI] All images finished, waiting for final save event";
            return;
        }
        const int file = m_nextToRead++;
        const QString path = m_controls.loadedImages().at(file);
        qInfo() << "[CLI] Loading file:" << path;
        if (m_progressOnTerminal)
            writeErr(QStringLiteral("File %1 of %2: %3 (%4)")
                         .arg(file + 1)
                         .arg(n)
                         .arg(path, clockText(m_runClock.elapsed())));
        *free = file;
        if (m_crashNotice)
            m_crashNotice->setState(file, BatchCrashNotice::State::InHand);
        if (known >= 0) {
            m_largestReadEstimate = std::max(m_largestReadEstimate, known);
            m_scheduler.memory().hold(file, known);
        } else {
            // Until its metadata tells, the file is taken to be as large as the largest so far.
            m_scheduler.memory().hold(file, m_largestReadEstimate);
            m_sizingFile = file;
        }
        m_readers[size_t(free - m_readingFile.begin())].setFilepath(path);
    }
}

void CLIApplication::estimateRead(int reader, const QVariantMap &metadata) {
    const int file = m_readingFile[size_t(reader)];
    if (file < 0)
        return;
    if (file == m_sizingFile) {
        m_sizingFile = -1;
        emit startNext();
    }
    const qint64 bytes = readEstimate(m_controls.loadedImages().at(file), metadata);
    if (bytes <= 0)
        return;
    m_largestReadEstimate = std::max(m_largestReadEstimate, bytes);
    m_scheduler.memory().hold(file, bytes);
}

void CLIApplication::estimatePreparedRead(const QString &path, const QVariantMap &metadata) {
    const qint64 bytes = readEstimate(path, metadata);
    if (bytes <= 0)
        return;
    m_preparedEstimates.insert(path, bytes);
    emit startNext();
}

qint64 CLIApplication::preparedReadEstimate(int file) const {
    return m_preparedEstimates.value(m_controls.loadedImages().at(file), -1);
}

void CLIApplication::imageReadFinished(int reader) {
    const int file = m_readingFile[size_t(reader)];
    if (m_aborted || file < 0)
        return;
    qInfo() << "[CLI] Image read finished";
    returnFreedMemory();
    m_readingFile[size_t(reader)] = -1;
    if (file == m_sizingFile)
        m_sizingFile = -1;
    TImageReader &source = m_readers[size_t(reader)];
    QVariantMap data = source.imagedata();
    // The map taken over here is the only holder of the pixels from now on. The lens
    // correction was applied while reading; its maps, several times the image's size, and
    // the raw data that only a DNG output is made from go at once.
    source.releaseImage();
    data.remove(ImageDataKeys::kLensCorrection);
    if (!writesDng(m_controls.loadedImages().at(file)))
        data.remove(ImageDataKeys::kRaw);
    m_scheduler.memory().hold(
        file, BatchMemoryGate::imageBytes(
                  data.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>().get()));
    m_readOutcomes[file].data = std::move(data);
    emit startNext();
}

void CLIApplication::imageReadFailed(int reader) {
    // The reader also announces a cleared error after a successful read.
    const TImageReader &source = m_readers[size_t(reader)];
    const int file = m_readingFile[size_t(reader)];
    if (m_aborted || file < 0 || source.error().isEmpty())
        return;
    m_readingFile[size_t(reader)] = -1;
    if (file == m_sizingFile)
        m_sizingFile = -1;
    m_scheduler.memory().release(file);
    m_readOutcomes[file].error = source.error();
    emit startNext();
}

void CLIApplication::reportReadWarning(int file, const QString &warning) {
    if (warning.isEmpty())
        return;
    // The file is still written, but the run does not count it as a success.
    ++m_damagedCount;
    const QString path = m_controls.loadedImages().at(file);
    qWarning() << "[CLI] Damaged file:" << path << "Warning:" << warning;
    writeErr(QStringLiteral("File '") + path + QStringLiteral("' Warning: ") + warning);
}

void CLIApplication::reportReadFailure(int file, const QString &error) {
    const QString path = m_controls.loadedImages().at(file);
    qCritical() << "[CLI] Could not read file:" << path << "Error:" << error;
    writeReadError(path, error);
    finishFile(file, false);
}

void CLIApplication::autoPilotFinished(int lane, const QVariantMap &settings) {
    if (m_aborted || m_scheduler.stage(lane) != Stage::Autopilot)
        return;
    m_lanes[size_t(lane)].settings = settings;
    m_scheduler.setStage(lane, Stage::Analysed);
    announceAutopilotResults();
    emit startNext();
}

void CLIApplication::announceAutopilotResults() {
    for (int earliest = m_scheduler.nextToAnnounce(); earliest >= 0; earliest = m_scheduler.nextToAnnounce())
        announce(earliest);
}

void CLIApplication::announce(int laneIndex) {
    Lane &lane = m_lanes[size_t(laneIndex)];
    const QVariantMap settings = std::exchange(lane.settings, QVariantMap());
    Job &job = lane.job;
    qInfo() << "[CLI] Autopilot finished:" << job.data.value(ImageDataKeys::kUid).toString() << settings;
    m_controls.setCurrentIndex(m_scheduler.file(laneIndex), false);
    job.path = m_controls.currentImage();
    m_controls.setAutopilotSettings(settings);
    job.controls = m_controls.currentControls();
    qInfo() << "[CLI] Current controls:" << job.controls;
    if (m_options.showSettings) {
        writeOut(QStringLiteral("Autopilot Settings for ") + job.path);
        writeOut(QString::fromUtf8(
            QJsonDocument::fromVariant(QVariant(settings)).toJson(QJsonDocument::Indented)));
    }
    if (m_options.skipProcessing) {
        dropLane(laneIndex, true);
        return;
    }
    m_scheduler.setStage(laneIndex, Stage::Ready);
}

void CLIApplication::freeLane(int laneIndex) {
    Lane &lane = m_lanes[size_t(laneIndex)];
    lane.engine.releaseImages();
    lane.job = Job();
    lane.settings.clear();
    lane.result.reset();
    m_scheduler.leave(laneIndex);
}

void CLIApplication::dropLane(int laneIndex, bool succeeded) {
    const int file = m_scheduler.file(laneIndex);
    freeLane(laneIndex);
    dropFile(file, succeeded);
}

void CLIApplication::dropFile(int file, bool succeeded) {
    m_scheduler.memory().release(file);
    finishFile(file, succeeded);
    emit startNext();
}

void CLIApplication::engineFinished(int laneIndex) {
    if (m_aborted || m_scheduler.stage(laneIndex) != Stage::Processing)
        return;
    qInfo() << "[CLI] Engine finished processing";
    returnFreedMemory();
    Lane &lane = m_lanes[size_t(laneIndex)];
    const auto result =
        lane.engine.procResult().value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
    if (!result) {
        qCritical() << "Engine returned null image pointer";
        dropLane(laneIndex, false);
        handOverResults();
        return;
    }
    m_scheduler.memory().hold(m_scheduler.file(laneIndex), BatchMemoryGate::imageBytes(result.get()));
    lane.result = result;
    m_scheduler.setStage(laneIndex, Stage::Processed);
    handOverResults();
}

void CLIApplication::handOverResults() {
    // Outputs are named when handed over: in the batch's order, the names are those a batch
    // of one file after another would choose.
    for (int earliest = m_scheduler.nextToHandOver(); !m_aborted && earliest >= 0;
         earliest = m_scheduler.nextToHandOver())
        handOver(earliest);
}

void CLIApplication::handOver(int laneIndex) {
    Lane &lane = m_lanes[size_t(laneIndex)];
    const Job &job = lane.job;
    // The folder is made only once there is something to write into it.
    if (!m_options.outputFolder.isEmpty() && !QDir().mkpath(m_options.outputFolder))
        qCritical() << "[CLI] Could not create the output folder:" << m_options.outputFolder;
    const Output output = chooseOutput(job.path);
    qInfo() << "[CLI] Input image:" << job.path;
    qInfo() << "[CLI] Output image:" << output.path;
    const QVariantMap options = getOiioOptions(output.format);
    ++m_outstandingWrites;
    // The writer takes the metadata, the colour information and, for DNG, the raw data; the
    // input's pixels are not kept alive while outputs wait for their turn.
    QVariantMap writerData = job.data;
    writerData.remove(ImageDataKeys::kImage);
    const QString requestedPath = m_options.overwriteFiles ? output.path : output.basePath;
    m_queuedOutputs.append({requestedPath, job.path, m_scheduler.file(laneIndex), output.basePath});
    const std::shared_ptr<ImageData> result = std::move(lane.result);
    const QString inputPath = job.path;
    freeLane(laneIndex);
    emit m_writer.saveImage(result, inputPath, requestedPath, writerData, options);
    emit startNext();
}

void CLIApplication::canWrite() {
    m_writerReady = m_writer.canWrite();
    if (m_writerReady)
        emit startNext();
}

void CLIApplication::imageSaved(const QString &outputPath, qlonglong) {
    qInfo() << "[CLI] Saved file:" << outputPath;
    returnFreedMemory();
    --m_outstandingWrites;
    const QueuedOutput output = takeQueuedOutput(outputPath);
    // A numbered name was chosen because the plain one was taken: the user learns which.
    if (!output.plainPath.isEmpty() && QFileInfo(outputPath) != QFileInfo(output.plainPath) &&
        QFileInfo(outputPath) != QFileInfo(output.inputPath))
        writeOut(QStringLiteral("Saved ") + outputPath);
    m_scheduler.memory().release(output.file);
    finishFile(output.file, true);
    emit startNext();
}

void CLIApplication::errorSaving(const QString &outputPath, const QString &error) {
    writeErr(QStringLiteral("Could not save file '") + outputPath + QStringLiteral("' Error: ") + error);
    qInfo() << "[CLI] Error saving file:" << outputPath << "Error:" << error;
    --m_outstandingWrites;
    const int file = takeQueuedOutput(outputPath).file;
    m_scheduler.memory().release(file);
    finishFile(file, false);
    emit startNext();
}

CLIApplication::QueuedOutput CLIApplication::takeQueuedOutput(const QString &reportedPath) {
    // A report names the path asked for, the input it replaced, or a numbered form of the
    // path when that name was taken meanwhile.
    const QFileInfo reported(reportedPath);
    const auto numbered = [&](const QString &requested) {
        const QFileInfo asked(requested);
        const QString stem = asked.completeBaseName() + QLatin1Char('-');
        const QString base = reported.completeBaseName();
        if (reported.path() != asked.path() || reported.suffix() != asked.suffix() || !base.startsWith(stem))
            return false;
        bool isNumber = false;
        base.mid(stem.size()).toInt(&isNumber);
        return isNumber;
    };
    const std::array<std::function<bool(const QueuedOutput &)>, 3> matches{
        [&](const QueuedOutput &o) { return o.requestedPath == reportedPath; },
        [&](const QueuedOutput &o) { return o.inputPath == reportedPath; },
        [&](const QueuedOutput &o) { return numbered(o.requestedPath); }};
    for (const auto &match : matches) {
        const auto it = std::find_if(m_queuedOutputs.begin(), m_queuedOutputs.end(), match);
        if (it != m_queuedOutputs.end())
            return m_queuedOutputs.takeAt(it - m_queuedOutputs.begin());
    }
    // Every report answers one request: whichever is let go, the count stays right.
    return m_queuedOutputs.isEmpty() ? QueuedOutput() : m_queuedOutputs.takeFirst();
}

bool CLIApplication::writesDng(const QString &inputPath) const {
    return m_options.outputFormat == OutputFileFormat::DNG ||
           (m_options.outputFormat == OutputFileFormat::Preserve && TImageUtils::isRawFile(inputPath));
}

void CLIApplication::checkFinished() {
    if (m_finishedCount == imageCount()) {
        qInfo() << "[CLI] Finished processing all images";
        if (m_progressOnTerminal)
            writeErr(QStringLiteral("Finished %1 files in %2")
                         .arg(imageCount())
                         .arg(clockText(m_runClock.elapsed())));
        emit finished();
    }
}

void CLIApplication::engineCanceled() {
    qCritical() << "[CLI] Engine canceled processing";
    abortRun();
}

void CLIApplication::engineFailed(int laneIndex, const QString &message) {
    if (m_aborted || m_scheduler.stage(laneIndex) == Stage::Free)
        return;
    const QString path = m_controls.loadedImages().at(m_scheduler.file(laneIndex));
    qCritical() << "[CLI] Engine returned error:" << path << message;
    writeErr(QStringLiteral("Could not process file '") + path + QStringLiteral("' Error: ") + message);
    dropLane(laneIndex, false);
    // Later files may have waited for this one to be announced or handed over.
    announceAutopilotResults();
    handOverResults();
}

void CLIApplication::abortRun() {
    if (m_aborted)
        return;
    m_aborted = true;
    // Everything neither finished nor being written stays without output.
    const int unprocessed = int(imageCount()) - m_finishedCount - m_outstandingWrites;
    m_failedCount += unprocessed;
    m_finishedCount += unprocessed;
    // Outputs already queued are still written; their signals finish the run.
    checkFinished();
}

CLIApplication::Output CLIApplication::chooseOutput(const QString &inputPath) {
    return m_namer.chooseOutput(inputPath);
}

QVariantMap CLIApplication::getOiioOptions(OutputFileFormat format) {
    return m_writerOptions.getOiioOptions(format);
}

QString CLIApplication::outputFormatToString(OutputFileFormat format) {
    return BatchOptions::outputFormatToString(format);
}

QString CLIApplication::getTiffCompressionValue() const {
    return m_writerOptions.tiffCompressionValue();
}

QStringList CLIApplication::parseArgs(QStringList arguments) {
    const QStringList paths = m_parser.parseArgs(std::move(arguments));
    m_options = m_parser.options();
    return paths;
}

bool CLIApplication::parseArg(const QString &argument, QStringList &remaining) {
    const bool valid = m_parser.parseArg(argument, remaining);
    m_options = m_parser.options();
    return valid;
}

QStringList CLIApplication::helpText() {
    return BatchArgumentParser::helpText();
}
