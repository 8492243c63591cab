#pragma once

#include "autopilotdecision.h"
#include "imageanalysis.h"
#include "imagedata.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QVariantMap>

#include <atomic>
#include <memory>

/// The latest request number of each kind of engine work. The controller raises a number
/// for every new request (and for a cancel); work whose number is no longer the latest stops
/// at its next check and reports nothing.
struct EngineTickets {
    std::atomic<quint64> proc{0};
    std::atomic<quint64> autoPilot{0};
    std::atomic<quint64> mask{0};
    std::atomic<quint64> superpixels{0};
};

/// Does the engine's work on the controller's thread. It has no parent and lives in that
/// thread; it reads only its slot arguments and its per-image cache, and reports by signals.
class TEngineWorker : public QObject {
    Q_OBJECT
public:
    explicit TEngineWorker(std::shared_ptr<const EngineTickets> tickets);

public slots:
    void process(quint64 ticket, const QVariantMap &input, const QRect &region, const QVariantMap &controls,
                 bool exporting);
    /// options: "faceDetectionEnabled", "sharpenBlurs", and "findSubject" (default true): false
    /// leaves the subject out of the findings.
    void autoPilot(quint64 ticket, const QVariantMap &input, const QVariantMap &options,
                   const QVariantMap &params);
    void editSubjectMask(quint64 ticket, const QVariantMap &input, const QVariantMap &subjectSettings,
                         const QColor &overlay);
    void generateSuperpixels(quint64 ticket, const QVariantMap &input, double brushSize);
    /// Drops the cached image and everything derived from it.
    void releaseCache();

signals:
    void procFinished(quint64 ticket, const QVariantMap &result);
    void procFailed(quint64 ticket, const QString &message);
    void progressChanged(quint64 ticket, double progress);
    void statusChanged(const QString &status);
    void problemsUpdated(quint64 ticket, const QString &uid, const QVariantMap &problems);
    void autoPilotDone(quint64 ticket, const QString &uid, const QVariantMap &settings);
    void maskDone(quint64 ticket, const QString &uid, const std::shared_ptr<ImageData> &image,
                  const std::shared_ptr<ImageData> &processedImage, const QVariantMap &settings);
    void superpixelsDone(quint64 ticket, const QString &uid, double brushSize,
                         const std::shared_ptr<ImageData> &image, const QVariantList &bounds);
    /// A problem that does not stop the request it came up in (face detection).
    void failed(const QString &message);
    void autoPilotFailed(quint64 ticket, const QString &uid, const QString &message);
    void maskFailed(quint64 ticket, const QString &message);
    void superpixelsFailed(quint64 ticket, const QString &message);

private:
    struct ImageCache {
        QString uid;
        std::shared_ptr<ImageData> image;
        cv::Mat small; // CV_32FC3 RGB, longest side at most 1024; made by reduced()
        bool measured = false;
        bool lumaMeasured = false; // lumaNoise alone, before measure() took everything
        double lumaNoise = 0;
        double chromaNoise = 0;
        double blurWidthPx = 0;
        ImageAnalysis::Motion motion;
        bool facesDetected = false;
        std::vector<cv::Rect> faces;
        QMap<QString, cv::Mat> subjects; // unfeathered masks by model and sensitivity
        QMap<double, cv::Mat> labels;    // superpixel labels by brush size
    };

    bool prepare(const QVariantMap &input, QString &error);
    /// The cached image's small copy, made on first use.
    const cv::Mat &reduced();
    /// The centred crop that the measurements are taken on, as CV_32FC3 RGB.
    cv::Mat measureCrop() const;
    void measure();
    /// The luminance noise only, which is all that processing needs of the measurements.
    void measureLumaNoise();
    /// Autopilot's measurements of the cached image, after measure().
    AutoPilotDecision::Measurements measurements(bool raw, int faceCount, const QVariantMap &options,
                                                 const QVariantMap &enhance) const;
    const std::vector<cv::Rect> &faces();
    /// Faces of the cached image in full-size pixels, after reduced(); kept nowhere, so that the
    /// segmentation can read the cache meanwhile. keepFaces() stores an answer as faces() does.
    std::vector<cv::Rect> findFaces(QString &error) const;
    void keepFaces(std::vector<cv::Rect> found, const QString &error);
    cv::Mat subjectMask(const QVariantMap &subjectSettings, bool feathered);
    /// The unfeathered subject mask of the cached image without strokes, after reduced(); keeps
    /// nothing.
    cv::Mat detectSubject(const QVariantMap &subjectSettings, const std::vector<cv::Rect> &seeds) const;
    cv::Mat labelsFor(double brushSize, QVariantList *bounds = nullptr);

    std::shared_ptr<const EngineTickets> m_tickets;
    ImageCache m_cache;
};
