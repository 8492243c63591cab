/*
 * Sends requests to a worker on another thread as signals and passes on the answers that are still
 * wanted. Processing, Autopilot, masks and superpixels have a counter each in m_tickets, shared
 * with the worker: a new request raises it, the worker gives up work whose number is old, and the
 * handlers here drop outdated answers that were already queued. Processing also keeps
 * m_procPending, so that a cancelled or answered request gets no second answer. Settings travel by
 * value with a request, so a setter affects later requests and not the one under way.
 */
#include "tenginecontroller.h"

#include "autopilotdecision.h"
#include "imagedatakeys.h"
#include "modelinfo.h"
#include "workerthread.h"

#include <QDebug>
#include <QMetaMethod>
#include <QSize>

#include <limits>

namespace {

// Gives a null pointer when the entry is absent or holds another type, so callers that need pixels
// test it first.
std::shared_ptr<ImageData> imageOf(const QVariantMap &imageData) {
    return imageData.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
}

} // namespace

TEngineController::TEngineController(QObject *parent) :
    QObject(parent), m_tickets(std::make_shared<EngineTickets>()),
    m_thread(std::make_unique<WorkerThread>(QStringLiteral("TEngineWorker"))) {
    // The worker shares ownership of the counters, so it can compare a ticket with the latest
    // number while this object raises it from its own thread.
    auto *worker = new TEngineWorker(m_tickets);
    m_thread->adopt(worker);
    connect(this, &TEngineController::workProcess, worker, &TEngineWorker::process);
    connect(this, &TEngineController::workAutoPilot, worker, &TEngineWorker::autoPilot);
    connect(this, &TEngineController::workSubjectMask, worker, &TEngineWorker::editSubjectMask);
    connect(this, &TEngineController::workSuperpixels, worker, &TEngineWorker::generateSuperpixels);
    connect(this, &TEngineController::workRelease, worker, &TEngineWorker::releaseCache);
    connect(worker, &TEngineWorker::procFinished, this, &TEngineController::onProcFinished);
    connect(worker, &TEngineWorker::procFailed, this, &TEngineController::onProcFailed);
    connect(worker, &TEngineWorker::progressChanged, this, &TEngineController::onProgress);
    connect(worker, &TEngineWorker::statusChanged, this, &TEngineController::setStatus);
    // Carries no ticket and ends no request: the worker sends it when face detection reports an
    // error and then carries on.
    connect(worker, &TEngineWorker::failed, this, [this](const QString &message) {
        qWarning() << "Engine error:" << message;
        setError(message);
    });
    connect(worker, &TEngineWorker::problemsUpdated, this,
            [this](quint64 ticket, const QString &uid, const QVariantMap &problems) {
                // An answer can be queued before a newer request raises the counter, so the ticket
                // is compared again on arrival.
                if (ticket == m_tickets->autoPilot.load())
                    emit autoProblemsUpdated(uid, problems);
            });
    connect(worker, &TEngineWorker::autoPilotDone, this,
            [this](quint64 ticket, const QString &uid, const QVariantMap &settings) {
                if (ticket != m_tickets->autoPilot.load())
                    return;
                // Remembered on success alone; the next autoPilot call for the same uid is then
                // announced as soft.
                m_lastAutoPilotUid = uid;
                emit autoPilotFinished(uid, settings);
            });
    connect(worker, &TEngineWorker::autoPilotFailed, this, &TEngineController::onAutoPilotFailed);
    connect(worker, &TEngineWorker::maskDone, this,
            [this](quint64 ticket, const QString &uid, const std::shared_ptr<ImageData> &image,
                   const std::shared_ptr<ImageData> &processed, const QVariantMap &settings) {
                if (ticket == m_tickets->mask.load())
                    emit maskGenerated(uid, image, processed, settings);
            });
    connect(worker, &TEngineWorker::superpixelsDone, this,
            [this](quint64 ticket, const QString &uid, double brushSize,
                   const std::shared_ptr<ImageData> &image, const QVariantList &bounds) {
                if (ticket == m_tickets->superpixels.load())
                    emit superpixelsGenerated(uid, brushSize, image, bounds);
            });
    connect(worker, &TEngineWorker::maskFailed, this, [this](quint64 ticket, const QString &message) {
        if (ticket == m_tickets->mask.load())
            failRequest(message, &TEngineController::maskFailed);
    });
    connect(worker, &TEngineWorker::superpixelsFailed, this, [this](quint64 ticket, const QString &message) {
        if (ticket == m_tickets->superpixels.load())
            failRequest(message, &TEngineController::superpixelsFailed);
    });
    m_thread->start();
}

TEngineController::~TEngineController() {
    // Raising every ticket makes running work stop at its next check.
    ++m_tickets->proc;
    ++m_tickets->autoPilot;
    ++m_tickets->mask;
    ++m_tickets->superpixels;
    // Stopped after the counters are raised, so that running work is already told to give up.
    m_thread->stop();
}

QVariantMap TEngineController::modelParamInfo() const {
    return ModelInfo::modelParamInfo();
}

QVariantMap TEngineController::keptBesideUpscaling(const QVariantMap &problems, double scale,
                                                   const QVariant &imageSize) const {
    constexpr int kHigh = 2;
    // The size may come with fractions, which toSize rounds: 99.6 x 50.2 becomes 100 x 50.
    const QSize size = imageSize.isValid() && !imageSize.isNull()
                           ? imageSize.toSizeF().toSize()
                           : QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    // Looks up a level by its key, with kHigh standing in for a missing one: with just noise_level
    // 1 given, denoise is judged at 1 and sharpen at 2.
    const auto kept = [&](const char *key) {
        return AutoPilotDecision::keptBesideUpscaling(problems.value(key, kHigh).toInt(), scale, size.width(),
                                                      size.height());
    };
    return {{"denoise", kept("noise_level")}, {"sharpen", kept("blur_level")}};
}

void TEngineController::setModelDirectory(const QString &directory) {
    // An unchanged value returns without a signal, here and in the setters below, so bindings that
    // write a value back do not set each other off in a loop.
    if (directory == m_modelDirectory)
        return;
    m_modelDirectory = directory;
    emit modelDirectoryChanged();
}

void TEngineController::setFaceDetection(bool enabled) {
    if (enabled == m_faceDetection)
        return;
    m_faceDetection = enabled;
    emit faceDetectionEnabledChanged();
}

void TEngineController::setSharpenBlurs(const QStringList &blurs) {
    if (blurs == m_sharpenBlurs)
        return;
    m_sharpenBlurs = blurs;
    emit sharpenBlursChanged();
}

void TEngineController::setShouldApplyCameraProfile(bool apply) {
    if (apply == m_applyCameraProfile)
        return;
    m_applyCameraProfile = apply;
    emit shouldApplyCameraProfileChanged();
}

void TEngineController::setDeviceId(int id) {
    if (id == m_deviceId)
        return;
    m_deviceId = id;
    emit deviceIdChanged();
}

void TEngineController::setOverlayColor(const QColor &colour) {
    if (colour == m_overlayColor)
        return;
    m_overlayColor = colour;
    emit overlayColorChanged();
}

void TEngineController::setExporting(bool exporting) {
    if (exporting == m_exporting)
        return;
    m_exporting = exporting;
    emit exportingChanged();
}

void TEngineController::setParams(const QVariantMap &params) {
    if (params == m_params)
        return;
    m_params = params;
    emit paramsChanged();
}

void TEngineController::setInputImage(const QVariantMap &imageData) {
    // The map counts as unchanged when uid, image pointer and number of entries match; the other
    // values are not compared.
    if (imageData.value(ImageDataKeys::kUid) == m_inputImage.value(ImageDataKeys::kUid) &&
        imageOf(imageData) == imageOf(m_inputImage) && imageData.size() == m_inputImage.size())
        return;
    m_inputImage = imageData;
    emit inputImageChanged();
}

void TEngineController::autoPilot(const QVariantMap &imageData, const QVariantMap &options) {
    // Raised before anything is checked, so an older run stops even when this request turns out to
    // have no image.
    const quint64 ticket = ++m_tickets->autoPilot;
    const QString uid = imageData.value(ImageDataKeys::kUid).toString();
    // True when the last run that finished was for the same uid: after "a" finishes, another "a"
    // is soft and "b" is not. An empty uid never matches.
    const bool soft = !uid.isEmpty() && uid == m_lastAutoPilotUid;
    emit startAutoPilot(imageData, m_params, soft);
    const auto image = imageOf(imageData);
    if (!image || image->empty()) {
        // Answered from the event loop, like every other answer.
        QMetaObject::invokeMethod(
            this,
            [this, ticket, uid] {
                onAutoPilotFailed(ticket, uid, QStringLiteral("Autopilot needs an image"));
            },
            Qt::QueuedConnection);
        return;
    }
    QVariantMap run{{"faceDetectionEnabled", m_faceDetection}, {"sharpenBlurs", m_sharpenBlurs}};
    if (options.contains("faceDetectionEnabled"))
        run.insert("faceDetectionEnabled", options.value("faceDetectionEnabled").toBool());
    // The subject is a finding only: the settings never depend on it, and its segmentation is
    // the costliest analysis, so it is left out when nobody listens for findings (the batch).
    run.insert("findSubject",
               isSignalConnected(QMetaMethod::fromSignal(&TEngineController::autoProblemsUpdated)));
    emit workAutoPilot(ticket, imageData, run, m_params);
}

void TEngineController::startProc(const QVariantMap &imageData, const QRect &crop,
                                  const QVariantMap &controls) {
    Q_UNUSED(crop) // the image's own view already applies its crop rectangle
    setInputImage(imageData);
    setParams(controls);
    const auto image = imageOf(imageData);
    if (!image || image->empty()) {
        const quint64 ticket = ++m_tickets->proc;
        // Without this, onProcFailed would drop the failure and the caller would get no answer.
        m_procPending = true;
        failLater(ticket, QStringLiteral("No image to process"));
        return;
    }
    procRequest(QRect(0, 0, image->width(), image->height()));
}

void TEngineController::procRequest(const QRect &region) {
    // Ticket and pending flag are set before the checks below, so a refused request also replaces
    // the older one and still gets its error.
    const quint64 ticket = ++m_tickets->proc;
    m_procPending = true;
    const auto image = imageOf(m_inputImage);
    if (!image || image->empty()) {
        failLater(ticket, QStringLiteral("No image to process"));
        return;
    }
    // An image of 100 x 50 accepts 0,0 100x50 and refuses 1,0 100x50, which ends one column too
    // far; a region without width or height is invalid.
    if (!region.isValid() || !QRect(0, 0, image->width(), image->height()).contains(region)) {
        failLater(ticket, QStringLiteral("Region %1,%2 %3x%4 lies outside the image")
                              .arg(region.x())
                              .arg(region.y())
                              .arg(region.width())
                              .arg(region.height()));
        return;
    }
    setProgress(0);
    emit workProcess(ticket, m_inputImage, region, m_params, m_exporting);
}

void TEngineController::cancelProc() {
    // Raised even with nothing pending. A result that is already queued then fails the ticket
    // check, while canceled() follows only for an outstanding request.
    ++m_tickets->proc;
    if (!m_procPending)
        return;
    m_procPending = false;
    setStatus(QString());
    emit canceled();
}

void TEngineController::editSubjectMask(const QVariantMap &imageData, const QVariantMap &subjectSettings) {
    const quint64 ticket = ++m_tickets->mask;
    // The overlay colour goes along as it is now. The image is not checked here: the worker
    // answers an unusable one with maskFailed.
    emit workSubjectMask(ticket, imageData, subjectSettings, m_overlayColor);
}

void TEngineController::generateSuperpixels(const QVariantMap &imageData, double brushSize) {
    const quint64 ticket = ++m_tickets->superpixels;
    emit workSuperpixels(ticket, imageData, brushSize);
}

void TEngineController::releaseImages() {
    // No ticket is raised, so a processing request still running is answered as usual and fills
    // m_procResult again.
    m_inputImage.clear();
    m_procResult.clear();
    // Queued behind any request sent before, so the worker lets go once that work is done.
    emit workRelease();
}

void TEngineController::onProcFinished(quint64 ticket, const QVariantMap &result) {
    if (ticket != m_tickets->proc.load() || !m_procPending)
        return;
    m_procPending = false;
    // Result, error, progress and status are all in place before procResultChanged, so its
    // listeners read one consistent state.
    m_procResult = result;
    setError(QString());
    setProgress(1);
    setStatus(QString());
    emit procResultChanged();
}

void TEngineController::onProcFailed(quint64 ticket, const QString &message) {
    if (ticket != m_tickets->proc.load() || !m_procPending)
        return;
    failProc(message);
}

// Goes through onProcFailed, so a newer request or a cancel made before the event loop runs also
// silences this error.
void TEngineController::failLater(quint64 ticket, const QString &message) {
    QMetaObject::invokeMethod(
        this, [this, ticket, message] { onProcFailed(ticket, message); }, Qt::QueuedConnection);
}

void TEngineController::onAutoPilotFailed(quint64 ticket, const QString &uid, const QString &message) {
    if (ticket != m_tickets->autoPilot.load())
        return;
    qWarning() << "Autopilot failed:" << message;
    setError(message);
    emit autoPilotFailed(uid, message);
}

void TEngineController::failProc(const QString &message) {
    m_procPending = false;
    qWarning() << "Engine processing failed:" << message;
    // Replaces the previous result with a null image and the error text, so an older picture is
    // not taken for the answer to this request. It is announced by procError, not by
    // procResultChanged.
    m_procResult = QVariantMap{{"image", QVariant::fromValue(std::shared_ptr<ImageData>())},
                               {"requestRoi", QRect()},
                               {"scale", 1.0},
                               {"export", m_exporting},
                               {"error", message}};
    setError(message);
    setStatus(QString());
    emit procError(message);
}

void TEngineController::failRequest(const QString &message,
                                    void (TEngineController::*report)(const QString &)) {
    qWarning() << "Engine error:" << message;
    setError(message);
    emit(this->*report)(message);
}

void TEngineController::onProgress(quint64 ticket, double value) {
    if (ticket == m_tickets->proc.load() && m_procPending)
        setProgress(value);
}

void TEngineController::setProgress(double value) {
    // qFuzzyCompare is relative, so near 0 even tiny differences count; adding 1 gives a nearly
    // even tolerance from 0 to 1.
    if (qFuzzyCompare(value + 1, m_progress + 1))
        return;
    m_progress = value;
    emit progressChanged();
}

void TEngineController::setStatus(const QString &status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void TEngineController::setError(const QString &error) {
    // The same message twice in a row gives one errorChanged; procError and the other failure
    // signals are still sent each time.
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}
