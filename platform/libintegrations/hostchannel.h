#pragma once

#include "imagedata.h"
#include "launcharguments.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QApplication;
class TIntercom;

/// How one kind of host passes images in and takes results back. TIntegrations owns exactly
/// one channel, made by makeHostChannel(), and keeps the public state (loading, errors,
/// signals to the window) itself; a channel only does the host-specific work and reports
/// through its signals. Lives on the thread of its TIntegrations.
class HostChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// True when a host started us and waits for the results.
    virtual bool isPluginMode() const = 0;
    /// The host's name as shown to the user; empty outside plug-in mode.
    virtual QString displayName() const = 0;
    /// True when the host wants the results at once, without the user's review.
    virtual bool isSilent() const { return false; }
    /// False when the host takes no result of another size than its image.
    virtual bool resizingSupported() const { return true; }

    /// Once, before the QML engine exists.
    virtual void setup(QApplication *application, TIntercom *intercom) {
        Q_UNUSED(application)
        Q_UNUSED(intercom)
    }
    /// After the event loop or before an early exit: tell the host how the session ended.
    virtual void cleanup() {}

    /// The images the host handed over with the launch, as ids for the controls model.
    virtual QStringList launchImages() const = 0;

    /// Starts reading id; answered by imageLoaded or loadFailed, with status on the way.
    virtual void loadImage(const QString &id, bool exportingDng) = 0;
    /// Starts handing a result back; answered by imageSaved or savingError, with
    /// savingProgress on the way, each carrying outputPath as id.
    virtual void saveImage(std::shared_ptr<ImageData> image, const QString &inputPath,
                           const QString &outputPath, const QVariantMap &imageData,
                           const QVariantMap &options) = 0;
    /// id needs no edit: the host gets it back as it is, with success.
    virtual void handBackUnchanged(const QString &id) = 0;
    /// The stored settings record of id: {"version": 0} when the host stored none.
    virtual QVariantMap loadSettings(const QString &id) = 0;
    /// Stores a controls map with the host image id.
    virtual void saveSettings(const QString &id, const QVariantMap &controls) = 0;
    /// The host image's size in pixels; QSize(-1, -1) when unknown.
    virtual QSize imageSize(const QString &id) = 0;

signals:
    void status(QString text);
    void imageLoaded(QString id, QVariantMap imageData);
    void loadFailed(QString id, QString error);
    void imageSaved(QString id);
    void savingProgress(QString id, double progress);
    void savingError(QString id, QString error);
};

/// Makes the channel the launch asks for; every launch gets one (a start by the user gets the
/// file channel outside plug-in mode). The one place where a kind of host is tied to its channel.
std::unique_ptr<HostChannel> makeHostChannel(const LaunchArguments &launch);
