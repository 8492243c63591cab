#pragma once

#include "imagedata.h"
#include "tengineworker.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class WorkerThread;

/// The image-processing engine: Autopilot analysis, region and full-image processing,
/// subject masks and superpixels, all done on a worker thread of its own.
///
/// Use it from the thread that created it (the GUI thread, or the command line's); every
/// answer arrives there as a queued signal. Each request kind keeps only its latest request:
/// a newer request, or cancelProc for processing, stops older work, whose answer never
/// arrives. A processing request is answered by one procResultChanged or one procError, an
/// Autopilot request by one autoPilotFinished or one autoPilotFailed.
class TEngineController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap modelParamInfo READ modelParamInfo CONSTANT)
    Q_PROPERTY(
        QString modelDirectory READ modelDirectory WRITE setModelDirectory NOTIFY modelDirectoryChanged)
    Q_PROPERTY(bool faceDetectionEnabled READ faceDetectionEnabled WRITE setFaceDetection NOTIFY
                   faceDetectionEnabledChanged)
    Q_PROPERTY(QStringList sharpenBlurs READ sharpenBlurs WRITE setSharpenBlurs NOTIFY sharpenBlursChanged)
    Q_PROPERTY(bool shouldApplyCameraProfile READ shouldApplyCameraProfile WRITE setShouldApplyCameraProfile
                   NOTIFY shouldApplyCameraProfileChanged)
    Q_PROPERTY(int deviceId READ deviceId WRITE setDeviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QColor overlayColor READ overlayColor WRITE setOverlayColor NOTIFY overlayColorChanged)
    Q_PROPERTY(bool exporting READ exporting WRITE setExporting NOTIFY exportingChanged)
    Q_PROPERTY(QVariantMap params READ params WRITE setParams NOTIFY paramsChanged)
    Q_PROPERTY(QVariantMap inputImage READ inputImage WRITE setInputImage NOTIFY inputImageChanged)
    Q_PROPERTY(QVariantMap procResult READ procResult NOTIFY procResultChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit TEngineController(QObject *parent = nullptr);
    ~TEngineController() override;

    QVariantMap modelParamInfo() const;
    QString modelDirectory() const { return m_modelDirectory; }
    bool faceDetectionEnabled() const { return m_faceDetection; }
    QStringList sharpenBlurs() const { return m_sharpenBlurs; }
    bool shouldApplyCameraProfile() const { return m_applyCameraProfile; }
    int deviceId() const { return m_deviceId; }
    QColor overlayColor() const { return m_overlayColor; }
    bool exporting() const { return m_exporting; }
    QVariantMap params() const { return m_params; }
    QVariantMap inputImage() const { return m_inputImage; }
    QVariantMap procResult() const { return m_procResult; }
    double progress() const { return m_progress; }
    QString status() const { return m_status; }
    QString error() const { return m_error; }

    /// Which of Autopilot's findings stay on beside an upscaling by scale of an image of
    /// imageSize: {"denoise": bool, "sharpen": bool}, by the rule Autopilot decides with. An
    /// absent level in problems, or an absent size, is one the rule keeps.
    Q_INVOKABLE QVariantMap keptBesideUpscaling(const QVariantMap &problems, double scale,
                                                const QVariant &imageSize) const;

public slots:
    void setModelDirectory(const QString &directory);
    void setFaceDetection(bool enabled);
    /// Blur levels ("low", "medium", "high") at which Autopilot turns sharpening on.
    void setSharpenBlurs(const QStringList &blurs);
    void setShouldApplyCameraProfile(bool apply);
    void setDeviceId(int id);
    void setOverlayColor(const QColor &colour);
    void setExporting(bool exporting);
    void setParams(const QVariantMap &params);
    void setInputImage(const QVariantMap &imageData);

    /// Analyses the image; answered once by autoPilotFinished. options may hold
    /// "faceDetectionEnabled" to override the setting for this run.
    void autoPilot(const QVariantMap &imageData, const QVariantMap &options = QVariantMap());
    /// Takes input and controls and processes the whole image (full-image processing).
    void startProc(const QVariantMap &imageData, const QRect &crop, const QVariantMap &controls);
    /// Processes a region of the input image, in input pixels, with the current params.
    void procRequest(const QRect &region);
    /// Abandons running processing; emits canceled() when a request was outstanding.
    void cancelProc();
    void editSubjectMask(const QVariantMap &imageData, const QVariantMap &subjectSettings);
    void generateSuperpixels(const QVariantMap &imageData, double brushSize);
    /// Lets go of the input, the last result and the worker's analysis of them, for a caller
    /// that has taken the result over and moves on to another image. Nothing is announced:
    /// inputImage and procResult read empty until the next request.
    void releaseImages();

signals:
    void modelDirectoryChanged();
    void faceDetectionEnabledChanged();
    void sharpenBlursChanged();
    void shouldApplyCameraProfileChanged();
    void deviceIdChanged();
    void overlayColorChanged();
    void exportingChanged();
    void paramsChanged();
    void inputImageChanged();
    void procResultChanged();
    void progressChanged();
    void statusChanged();
    void errorChanged();

    void startAutoPilot(const QVariantMap &inputImage, const QVariantMap &params, bool soft);
    void autoProblemsUpdated(const QString &uid, const QVariantMap &problems);
    void autoPilotFinished(const QString &uid, const QVariantMap &settings);
    /// The latest Autopilot request failed; no autoPilotFinished answers it.
    void autoPilotFailed(const QString &uid, const QString &message);
    void procError(const QString &message);
    void canceled();
    void maskGenerated(const QString &uid, const std::shared_ptr<ImageData> &image,
                       const std::shared_ptr<ImageData> &processedImage, const QVariantMap &settings);
    void superpixelsGenerated(const QString &uid, double brushSize, const std::shared_ptr<ImageData> &image,
                              const QVariantList &bounds);
    /// The latest subject-mask request failed; no maskGenerated answers it.
    void maskFailed(const QString &message);
    /// The latest superpixel request failed; no superpixelsGenerated answers it.
    void superpixelsFailed(const QString &message);

    // To the worker.
    void workProcess(quint64 ticket, const QVariantMap &input, const QRect &region,
                     const QVariantMap &controls, bool exporting);
    void workAutoPilot(quint64 ticket, const QVariantMap &input, const QVariantMap &options,
                       const QVariantMap &params);
    void workSubjectMask(quint64 ticket, const QVariantMap &input, const QVariantMap &subjectSettings,
                         const QColor &overlay);
    void workSuperpixels(quint64 ticket, const QVariantMap &input, double brushSize);
    void workRelease();

private:
    void onProcFinished(quint64 ticket, const QVariantMap &result);
    void onProcFailed(quint64 ticket, const QString &message);
    void onProgress(quint64 ticket, double value);
    void failProc(const QString &message);
    /// Logs and records the failure of the latest request of one kind, then reports it.
    void failRequest(const QString &message, void (TEngineController::*report)(const QString &));
    /// Answers the request with an error from the event loop, like every other answer.
    void failLater(quint64 ticket, const QString &message);
    void onAutoPilotFailed(quint64 ticket, const QString &uid, const QString &message);
    void setProgress(double value);
    void setStatus(const QString &status);
    void setError(const QString &error);

    std::shared_ptr<EngineTickets> m_tickets;
    std::unique_ptr<WorkerThread> m_thread;
    QString m_modelDirectory;
    bool m_faceDetection = true;
    QStringList m_sharpenBlurs{"medium", "high"};
    bool m_applyCameraProfile = true;
    int m_deviceId = -2;
    QColor m_overlayColor = Qt::red;
    bool m_exporting = false;
    QVariantMap m_params;
    QVariantMap m_inputImage;
    QVariantMap m_procResult;
    double m_progress = 0;
    QString m_status;
    QString m_error;
    bool m_procPending = false;
    QString m_lastAutoPilotUid;
};
