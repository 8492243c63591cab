/*
 * Carries out the requests for processing, Autopilot, subject masks and superpixels, and keeps
 * what it learns about one image in m_cache. A request first compares its ticket with the latest,
 * then calls prepare, which ties the cache to its image; the code that reads m_cache relies on
 * that order. The reduced copy, faces, noise, label maps and subject masks are made when needed
 * and reused for the same image. Processing, Autopilot and mask requests compare the ticket again
 * after long steps and end without an answer when it is out of date. Exceptions become the failure
 * signal of the request.
 */
#include "tengineworker.h"

#include "imageanalysis.h"

#include "autopilotdecision.h"
#include "enginepipeline.h"
#include "imagedatakeys.h"
#include "modelinfo.h"
#include "parallelstripes_p.h"
#include "processingsettings.h"
#include "subjectmasker.h"
#include "superpixelmap.h"
#include "timageutils.h"

#include <QDebug>
#include <QPointF>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <exception>
#include <future>

namespace {

constexpr int kSmallSide = 1024;
constexpr int kMeasureSide = 1024;

// Strokes and feathering are left out, since subjectMask applies them to a copy of the cached
// mask. Sensitivity is rounded to three decimals: 0.5 and 0.5001 both give Subject/0.500.
QString subjectKey(const QVariantMap &subjectSettings) {
    return subjectSettings.value("model", "Subject").toString() + "/" +
           QString::number(subjectSettings.value("sensitivity", 0.5).toDouble(), 'f', 3);
}

/// Portraits seed the segmentation with the faces, so they must be found first.
bool seedsFaces(const QVariantMap &subjectSettings) {
    return subjectSettings.value("model", "Subject").toString() == QLatin1String("Portrait");
}

QVariantList rectList(const cv::Rect &r) {
    return {r.x, r.y, r.width, r.height};
}

} // namespace

TEngineWorker::TEngineWorker(std::shared_ptr<const EngineTickets> tickets) : m_tickets(std::move(tickets)) {}

bool TEngineWorker::prepare(const QVariantMap &input, QString &error) {
    const auto image = input.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
    if (!image || image->empty()) {
        error = QStringLiteral("No image to process");
        return false;
    }
    if (image->mat().channels() > 3) {
        error = QStringLiteral("Unsupported channel layout");
        return false;
    }
    const QString uid = input.value(ImageDataKeys::kUid).toString();
    // Both must match: the same uid with another image, or the same image under a new uid, starts
    // an empty cache. A refused input leaves the old cache alone.
    if (uid == m_cache.uid && image == m_cache.image)
        return true;
    m_cache = ImageCache();
    m_cache.uid = uid;
    m_cache.image = image;
    return true;
}

void TEngineWorker::releaseCache() {
    m_cache = ImageCache();
}

// The reference points into m_cache and is good until prepare or releaseCache replaces the cache.
// detectSubject and findFaces read m_cache.small directly, so reduced must run before them.
const cv::Mat &TEngineWorker::reduced() {
    // Made on first use: processing that finds no faces and masks no subject never needs it.
    if (m_cache.small.empty()) {
        m_cache.small = EnginePipeline::toRgb(ImageAnalysis::shrunk(m_cache.image->mat(), kSmallSide));
    }
    return m_cache.small;
}

cv::Mat TEngineWorker::measureCrop() const {
    // Cropped rather than taken from reduced(), since shrinking averages noise away and shortens
    // blur in pixels.
    return EnginePipeline::toRgb(ImageAnalysis::centreCrop(m_cache.image->mat(), kMeasureSide));
}

// autoPilot runs this on another thread while it uses the rest of m_cache, so it may touch only
// the image and the measured fields.
void TEngineWorker::measure() {
    if (m_cache.measured)
        return;
    const cv::Mat crop = measureCrop();
    // The motion estimate, on small patches, takes about as long as each of the others and
    // little memory: it runs beside them. Noise and blur take several copies of the crop
    // each, and stay one after the other.
    parallelIndices(0, 2, [&](int task) {
        // The two tasks write different fields, so they need no lock.
        if (task == 0) {
            ImageAnalysis::noiseLevels(crop, m_cache.lumaNoise, m_cache.chromaNoise);
            m_cache.blurWidthPx = ImageAnalysis::blurWidth(crop);
        } else {
            m_cache.motion = ImageAnalysis::estimateMotion(crop);
        }
    });
    m_cache.measured = true;
}

void TEngineWorker::measureLumaNoise() {
    // A full measure already holds the luma noise. The reverse is not true: lumaMeasured leaves
    // measured false, so Autopilot still takes the other values.
    if (m_cache.measured || m_cache.lumaMeasured)
        return;
    m_cache.lumaNoise = ImageAnalysis::lumaNoise(measureCrop());
    m_cache.lumaMeasured = true;
}

// Leaves m_cache unchanged and returns the faces, so that autoPilot can run it beside
// detectSubject and store them later.
std::vector<cv::Rect> TEngineWorker::findFaces(QString &error) const {
    std::vector<cv::Rect> found;
    // One factor, from the widths, serves both axes: 4096 pixels reduced to 1024 give 4, and a
    // face at 100,50 sized 60x60 becomes 400,200 sized 240x240.
    const double up = double(m_cache.image->width()) / m_cache.small.cols;
    for (const cv::Rect &r : ImageAnalysis::detectFaces(m_cache.small, error))
        found.emplace_back(int(std::lround(r.x * up)), int(std::lround(r.y * up)),
                           int(std::lround(r.width * up)), int(std::lround(r.height * up)));
    return found;
}

void TEngineWorker::keepFaces(std::vector<cv::Rect> found, const QString &error) {
    m_cache.faces = std::move(found);
    if (!error.isEmpty()) {
        qWarning() << "Face detection:" << error;
        emit failed(error);
    }
    // Set after an error too, so the search is not repeated and the error is not reported again
    // for this image.
    m_cache.facesDetected = true;
}

const std::vector<cv::Rect> &TEngineWorker::faces() {
    if (!m_cache.facesDetected) {
        QString error;
        reduced();
        std::vector<cv::Rect> found = findFaces(error);
        keepFaces(std::move(found), error);
    }
    return m_cache.faces;
}

cv::Mat TEngineWorker::labelsFor(double brushSize, QVariantList *bounds) {
    const cv::Size full(m_cache.image->width(), m_cache.image->height());
    // The cache keeps label maps without boxes, so a call that wants bounds computes afresh; it
    // gets the same labels, as compute is deterministic.
    if (!bounds && m_cache.labels.contains(brushSize))
        return m_cache.labels.value(brushSize);
    const SuperpixelMap::Result r = SuperpixelMap::compute(reduced(), full, brushSize);
    m_cache.labels.insert(brushSize, r.labels);
    if (bounds) {
        // Wrapped as one QVariant, since appending a list to a QVariantList would add its four
        // numbers separately.
        for (const QList<int> &b : r.bounds)
            bounds->append(QVariant::fromValue(QVariantList{b[0], b[1], b[2], b[3]}));
    }
    return r.labels;
}

cv::Mat TEngineWorker::subjectMask(const QVariantMap &subjectSettings, bool feathered) {
    const QString key = subjectKey(subjectSettings);
    if (!m_cache.subjects.contains(key)) {
        reduced();
        m_cache.subjects.insert(
            key,
            detectSubject(subjectSettings, seedsFaces(subjectSettings) ? faces() : std::vector<cv::Rect>()));
    }
    // A cv::Mat copy shares its pixels and applyStrokes writes in place, so the rows are copied
    // out; otherwise strokes would pile up in the cached mask.
    const cv::Mat cached = m_cache.subjects.value(key);
    cv::Mat mask(cached.size(), cached.type());
    parallelRows(cached.rows, [&](int a, int b) { cached.rowRange(a, b).copyTo(mask.rowRange(a, b)); });
    SubjectMasker::applyStrokes(mask, subjectSettings.value("strokes").toList(),
                                [this](double brushSize) { return labelsFor(brushSize); });
    return feathered ? SubjectMasker::feather(mask, subjectSettings.value("feathering", 0.2).toDouble())
                     : mask;
}

cv::Mat TEngineWorker::detectSubject(const QVariantMap &subjectSettings,
                                     const std::vector<cv::Rect> &seeds) const {
    // Reads the image and m_cache.small and writes nothing to the cache, so autoPilot can run it
    // on a second thread.
    const cv::Size full(m_cache.image->width(), m_cache.image->height());
    return SubjectMasker::detect(m_cache.small, full, subjectSettings.value("model", "Subject").toString(),
                                 subjectSettings.value("sensitivity", 0.5).toDouble(), seeds);
}

void TEngineWorker::process(quint64 ticket, const QVariantMap &input, const QRect &region,
                            const QVariantMap &controls, bool exporting) {
    // A request overtaken while queued ends here, before it can replace the cache.
    if (m_tickets->proc.load() != ticket)
        return;
    try {
        emit statusChanged(QStringLiteral("Processing"));
        emit progressChanged(ticket, 0.0);
        QString error;
        ProcessingSettings settings;
        if (!prepare(input, error) || !ProcessingSettings::fromControls(controls, settings, error)) {
            emit procFailed(ticket, error);
            return;
        }
        EnginePipeline::Context context;
        // Measured for these steps alone, so a run without them saves the time; noiseSigma then
        // keeps its default.
        if (settings.raw.enabled || settings.denoise.enabled || settings.sharpen.enabled) {
            measureLumaNoise();
            context.noiseSigma = m_cache.lumaNoise;
        }
        if (settings.faces.enabled && !settings.faces.selected.isEmpty())
            context.faces = faces();
        if (settings.sharpen.enabled && settings.sharpen.subjectOnly)
            context.subjectMask = subjectMask(settings.subjectSettings, true);
        if (m_tickets->proc.load() != ticket)
            return;

        const std::shared_ptr<ImageData> image = m_cache.image;
        const cv::Rect rect(region.x(), region.y(), region.width(), region.height());
        EnginePipeline::Output out;
        // Returning false tells the pipeline that the request is out of date.
        const auto progress = [&](double done) {
            if (m_tickets->proc.load() != ticket)
                return false;
            emit progressChanged(ticket, done);
            return true;
        };
        const auto result =
            EnginePipeline::process(image->mat(), image->hasAlpha() ? image->alphaMat() : cv::Mat(), rect,
                                    settings, context, out, error, progress);
        // Ends without a signal, since the ticket is no longer the current one.
        if (result == EnginePipeline::Result::Canceled)
            return;
        if (result == EnginePipeline::Result::Failed) {
            emit procFailed(ticket, error);
            return;
        }
        auto processed = std::make_shared<ImageData>(out.colour, out.alpha);
        processed->setColorSpace(image->colorSpace());
        emit procFinished(ticket, QVariantMap{{"image", QVariant::fromValue(processed)},
                                              {"requestRoi", region},
                                              {"scale", out.scale},
                                              {"export", exporting},
                                              {"uid", m_cache.uid},
                                              {"error", QString()}});
    } catch (const std::exception &e) {
        // An exception must not pass into Qt's event loop; as procFailed it also gives the caller
        // its answer.
        emit procFailed(ticket, QString::fromUtf8(e.what()));
    }
}

AutoPilotDecision::Measurements TEngineWorker::measurements(bool raw, int faceCount,
                                                            const QVariantMap &options,
                                                            const QVariantMap &enhance) const {
    ProcessingSettings current;
    QString ignored;
    // Enhance is read as if enabled, so the proposal is based on the output scale it would give
    // even while it is switched off. The error text is not used.
    ProcessingSettings::fromControls(
        QVariantMap{{"Enhance", QVariantMap{{"enabled", true}, {"params", enhance.value("params")}}}},
        current, ignored);
    AutoPilotDecision::Measurements m;
    m.raw = raw;
    m.lumaNoise = m_cache.lumaNoise;
    m.chromaNoise = m_cache.chromaNoise;
    m.blurWidthPx = m_cache.blurWidthPx;
    m.motionLengthPx = m_cache.motion.lengthPx;
    m.motionAngleDeg = m_cache.motion.angleDeg;
    m.width = m_cache.image->width();
    m.height = m_cache.image->height();
    m.outputScale = current.outputScale(m.width, m.height);
    m.sharpenBlurs = options.value("sharpenBlurs").toStringList();
    m.faceCount = faceCount;
    return m;
}

// Findings gather in problems, and the whole map is sent after each stage: raw flag, subject,
// faces, then the decision with the viewport centre. Listeners can therefore show partial results,
// and a later map still contains the earlier entries.
void TEngineWorker::autoPilot(quint64 ticket, const QVariantMap &input, const QVariantMap &options,
                              const QVariantMap &params) {
    const auto stale = [&] { return m_tickets->autoPilot.load() != ticket; };
    if (stale())
        return;
    const QString uid = input.value(ImageDataKeys::kUid).toString();
    try {
        QString error;
        if (!prepare(input, error)) {
            emit statusChanged(QString());
            emit autoPilotFailed(ticket, uid, error);
            return;
        }
        emit statusChanged(QStringLiteral("Analysing image"));
        QVariantMap problems;
        const bool raw = TImageUtils::isRawFile(input.value(ImageDataKeys::kFilepath).toString());
        problems.insert("rawImage", raw);
        emit problemsUpdated(ticket, uid, problems);

        // The measurements share nothing with the segmentation, which runs on one core, so they
        // are taken meanwhile. Every return waits for them (the future's destructor).
        std::future<void> measuring = std::async(std::launch::async, [this] { measure(); });
        const QVariantMap subjectSettings = params.value("subjectSettings").toMap();
        const bool detectFaces = options.value("faceDetectionEnabled").toBool();
        // Without face seeds the segmentation needs no faces: it runs on one core beside the face
        // detector, which stays on this thread (its detector data is loaded once per thread).
        // The faces are kept, and reported, where they would be had they been found after it.
        const bool findSubject = options.value("findSubject", true).toBool();
        // Both pieces of work must still be to do: with the faces or the mask cached there is
        // nothing to overlap.
        const bool alongside = findSubject && detectFaces && !seedsFaces(subjectSettings) &&
                               !m_cache.facesDetected &&
                               !m_cache.subjects.contains(subjectKey(subjectSettings));
        QString faceError;
        std::vector<cv::Rect> facesMeanwhile;
        if (alongside) {
            // Filled before the second thread starts, since both sides read m_cache.small and
            // neither may create it.
            reduced();
            std::future<cv::Mat> segmenting = std::async(
                std::launch::async, [this, subjectSettings] { return detectSubject(subjectSettings, {}); });
            facesMeanwhile = findFaces(faceError);
            // Inserted on this thread once the segmentation is done, so subjectMask finds the mask
            // and has just the strokes to add.
            m_cache.subjects.insert(subjectKey(subjectSettings), segmenting.get());
        }
        const cv::Mat subject = findSubject ? subjectMask(subjectSettings, false) : cv::Mat();
        const double ratio = SubjectMasker::coverage(subject);
        if (findSubject) {
            problems.insert("salientRatio", ratio);
            problems.insert("existSalient", ratio > 0);
        }
        if (stale())
            return;
        emit problemsUpdated(ticket, uid, problems);

        QVariantList selected;
        QVariantList landmarks;
        if (detectFaces) {
            // Marks the faces as detected, so faces() below returns them without a second search.
            if (alongside)
                keepFaces(std::move(facesMeanwhile), faceError);
            const std::vector<cv::Rect> &found = faces();
            for (size_t i = 0; i < found.size(); ++i) {
                landmarks.append(QVariant::fromValue(rectList(found[i])));
                // Every face starts out selected; the numbers are indices into landmarks, so three
                // faces give 0, 1 and 2.
                selected.append(int(i));
            }
            problems.insert("faceCount", int(found.size()));
            problems.insert("selectedFaces", selected);
            problems.insert("faceLandmarks", landmarks);
        } else {
            // Tells a search that was not made apart from one that found 0 faces.
            problems.insert("faceCount", -1);
        }
        if (stale())
            return;
        emit problemsUpdated(ticket, uid, problems);

        // Waits for measure and passes on its exception; measurements reads the fields it fills,
        // so this has to come first.
        measuring.get();
        const QVariantMap enhance = params.value("Enhance").toMap();
        const AutoPilotDecision::Proposal proposal = AutoPilotDecision::decide(
            measurements(raw, detectFaces ? int(selected.size()) : -1, options, enhance));
        AutoPilotDecision::addProblems(proposal, problems);

        const int w = m_cache.image->width();
        const int h = m_cache.image->height();
        // The image centre is the fallback, after the subject's box and the first face. A box at x
        // 100 with width 50 gives 125.
        QPointF centre(w / 2.0, h / 2.0);
        if (ratio > 0) {
            const cv::Rect box = SubjectMasker::boundingBox(subject);
            centre = QPointF(box.x + box.width / 2.0, box.y + box.height / 2.0);
        } else if (!landmarks.isEmpty()) {
            const cv::Rect &f = m_cache.faces.front();
            centre = QPointF(f.x + f.width / 2.0, f.y + f.height / 2.0);
        }
        problems.insert("viewportCenter", QVariantMap{{"x", centre.x()}, {"y", centre.y()}});
        if (stale())
            return;
        emit problemsUpdated(ticket, uid, problems);

        const QVariantMap settings = AutoPilotDecision::settings(proposal, enhance);
        emit statusChanged(QString());
        // Sent after the last problemsUpdated, so the controller has the full findings when the
        // settings arrive.
        emit autoPilotDone(ticket, uid, settings);
    } catch (const std::exception &e) {
        emit statusChanged(QString());
        emit autoPilotFailed(ticket, uid, QString::fromUtf8(e.what()));
    }
}

void TEngineWorker::editSubjectMask(quint64 ticket, const QVariantMap &input,
                                    const QVariantMap &subjectSettings, const QColor &overlay) {
    if (m_tickets->mask.load() != ticket)
        return;
    try {
        QString error;
        if (!prepare(input, error)) {
            emit maskFailed(ticket, error);
            return;
        }
        // Taken unfeathered, so that strokes are applied once and both versions can be sent: the
        // plain mask and the feathered one.
        const cv::Mat mask = subjectMask(subjectSettings, false);
        const cv::Mat processed =
            SubjectMasker::feather(mask, subjectSettings.value("feathering", 0.2).toDouble());
        // Widens 8 bits to 16 over the full range: 255 becomes 65535 and 128 becomes 32896.
        const cv::Scalar colour(overlay.red() * 257, overlay.green() * 257, overlay.blue() * 257);
        // One flat colour fills the image and the mask becomes its alpha, so a mask value of 1 is
        // opaque and 0 is clear.
        auto toImage = [&](const cv::Mat &m) {
            cv::Mat alpha;
            m.convertTo(alpha, CV_16U, 65535.0);
            return std::make_shared<ImageData>(cv::Mat(m.size(), CV_16UC3, colour), alpha);
        };
        if (m_tickets->mask.load() != ticket)
            return;
        emit maskDone(ticket, m_cache.uid, toImage(mask), toImage(processed), subjectSettings);
    } catch (const std::exception &e) {
        emit maskFailed(ticket, QString::fromUtf8(e.what()));
    }
}

void TEngineWorker::generateSuperpixels(quint64 ticket, const QVariantMap &input, double brushSize) {
    if (m_tickets->superpixels.load() != ticket)
        return;
    try {
        QString error;
        if (!prepare(input, error)) {
            emit superpixelsFailed(ticket, error);
            return;
        }
        // Written as a negation because NaN > 0 is false; this way NaN, zero, negative and
        // infinite sizes stay out of m_cache.labels.
        if (!(brushSize > 0) || !std::isfinite(brushSize)) {
            emit superpixelsFailed(ticket, QStringLiteral("Invalid brush size"));
            return;
        }
        QVariantList bounds;
        const cv::Mat labels = labelsFor(brushSize, &bounds);
        emit superpixelsDone(ticket, m_cache.uid, brushSize, std::make_shared<ImageData>(labels, cv::Mat()),
                             bounds);
    } catch (const std::exception &e) {
        emit superpixelsFailed(ticket, QString::fromUtf8(e.what()));
    }
}
