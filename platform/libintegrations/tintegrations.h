#pragma once

#include "hostintegration.h"
#include "imagedata.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class HostChannel;
struct LaunchArguments;
class QApplication;
class QWindow;
class TIntercom;

/// The application side of the host plug-ins, reached from QML as the context property
/// tIntegrations. It reads the launch arguments, hands the host's images to the window through
/// pluginImagesAdded (also images merged from a later instance and files dropped on the main
/// window), reads host images, hands results back and keeps the settings the host stores with
/// an image. Paths that reach it from outside (another instance, a drop) are checked before
/// anything opens them: only existing regular files of a supported image type pass, the rest
/// are reported through invalidImages.
///
/// Create it on the main thread right after the application object and use it there; its
/// reader and writer report back by queued signals on that thread.
class TIntegrations : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPluginMode READ isPluginMode NOTIFY isPluginModeChanged)
    Q_PROPERTY(bool isSilent READ isSilent NOTIFY isSilentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingStatus READ loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QString loadingError READ loadingError NOTIFY loadingErrorChanged)
    Q_PROPERTY(QString pluginDisplayName READ pluginDisplayName NOTIFY pluginDisplayNameChanged)
    Q_PROPERTY(bool resizingSupported READ resizingSupported NOTIFY resizingSupportedChanged)
public:
    /// Reads arguments (program path first, as QCoreApplication::arguments()).
    explicit TIntegrations(const QStringList &arguments, QObject *parent = nullptr);
    ~TIntegrations() override;

    /// The host request of this launch for the instance election; null when no host asked.
    const std::unique_ptr<const HostIntegration> hostIntegration;

    bool isPluginMode() const;
    bool isSilent() const;
    bool loading() const { return m_loading; }
    QString loadingStatus() const { return m_loadingStatus; }
    QString loadingError() const { return m_loadingError; }
    QString pluginDisplayName() const;
    bool resizingSupported() const;

    /// Once, when this instance goes on, before the QML engine exists.
    void setup(QApplication *application, TIntercom *intercom);
    /// After the event loop, or before an early exit; then the destructor (which calls it too,
    /// to no further effect).
    void cleanup();
    /// Once, when the main window has completed: hands the launch images to the window and
    /// starts taking files dropped on the application's Qt Quick windows.
    Q_INVOKABLE void start();
    /// Takes files dropped on window from now on (start() does this for the Qt Quick windows
    /// that exist then). Drops are taken only outside plug-in mode.
    Q_INVOKABLE void receiveDrops(QWindow *window);

    /// Reads a host image; answered by pluginImageLoaded or a non-empty loadingError.
    Q_INVOKABLE void loadImage(const QString &path, bool exportingDng);
    /// Hands a result back to the host, written in one step; answered by pluginImageSaved or
    /// pluginImageSavingError, with pluginImageSavingProgress on the way, id being outputPath.
    Q_INVOKABLE void saveImage(std::shared_ptr<ImageData> image, const QString &inputPath,
                               const QString &outputPath, const QVariantMap &imageData,
                               const QVariantMap &options);
    /// Hands a host image that needs no edit back as it is; the host takes it as a result.
    Q_INVOKABLE void handBackUnchanged(const QString &id);
    /// {"version": 0} when nothing is stored for id; else the version-1 record: one JSON text
    /// per controls entry, "maskStrokes" as JSON text and "manual" as bool.
    QVariantMap loadSettings(const QString &id);
    /// The controls of image id with the settings stored for it restored over them; empty when
    /// nothing is to be restored (see HostSettingsStore::restoredControls).
    Q_INVOKABLE QVariantMap restoredControls(const QString &id, const QVariantMap &controls);
    /// Stores the controls map with the host image id (never beside the image itself).
    Q_INVOKABLE void saveSettings(const QString &id, const QVariantMap &controls);
    /// The host image's width and height in pixels; QSize(-1, -1) when unreadable.
    Q_INVOKABLE QSize imageSize(const QString &id);

public slots:
    /// Takes the payload of a host request handed over by another instance.
    void mergeInstance(const QString &payload);

signals:
    void isPluginModeChanged();
    void isSilentChanged();
    void loadingChanged();
    void loadingStatusChanged();
    void loadingErrorChanged();
    void pluginDisplayNameChanged();
    void resizingSupportedChanged();

    /// Images for the controls model: from the host, dropped on the window, or merged from
    /// another instance (mergingInstance true).
    void pluginImagesAdded(QStringList ids, bool mergingInstance);
    void pluginImageLoaded(QString path, QVariantMap imageData);
    void pluginImageSaved(QString id);
    void pluginImageSavingProgress(QString id, double progress);
    void pluginImageSavingError(QString id, QString error);
    /// A usage event of the host integration, for the event tracker.
    void trackEvent(QString identifier, QVariantMap params);
    /// Paths that were offered but cannot be opened.
    void invalidImages(QStringList paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TIntegrations(const LaunchArguments &launch, QObject *parent);

    void addImages(const QStringList &paths, bool mergingInstance);
    void channelLoaded(const QString &id, const QVariantMap &imageData);
    void channelLoadFailed(const QString &id, const QString &error);
    void setLoading(bool loading);
    void setLoadingStatus(const QString &status);
    void setLoadingError(const QString &error);

    std::unique_ptr<HostChannel> m_channel;
    QList<QPointer<QWindow>> m_dropWindows;
    QString m_loadingId;
    QString m_loadingStatus;
    QString m_loadingError;
    bool m_loading = false;
    bool m_started = false;
    bool m_cleanedUp = false;
};
