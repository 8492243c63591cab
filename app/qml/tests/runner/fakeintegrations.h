#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

/// Test double of the host-integration object (context property `tIntegrations`) for QML
/// tests: its state is writable from the test, every call is recorded in `calls`, and the
/// test emits the signals itself when it plays the host. Lives on the GUI thread.
class FakeIntegrations : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPluginMode MEMBER m_isPluginMode NOTIFY isPluginModeChanged)
    Q_PROPERTY(bool isSilent MEMBER m_isSilent NOTIFY isSilentChanged)
    Q_PROPERTY(bool loading MEMBER m_loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingStatus MEMBER m_loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QString loadingError MEMBER m_loadingError NOTIFY loadingErrorChanged)
    Q_PROPERTY(QString pluginDisplayName MEMBER m_pluginDisplayName NOTIFY pluginDisplayNameChanged)
    Q_PROPERTY(bool resizingSupported MEMBER m_resizingSupported NOTIFY resizingSupportedChanged)
    /// Every call so far, oldest first: {"name": member name, "args": [arguments]}.
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)
    /// The record stored for every image; {"version": 0} unless the test sets another.
    Q_PROPERTY(QVariantMap storedSettings MEMBER m_storedSettings)
    /// What imageSize answers.
    Q_PROPERTY(QSize hostImageSize MEMBER m_hostImageSize)
public:
    using QObject::QObject;

    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void receiveDrops(QObject *window);
    Q_INVOKABLE void loadImage(const QString &path, bool exportingDng);
    Q_INVOKABLE void saveImage(const QVariant &image, const QString &inputPath, const QString &outputPath,
                               const QVariantMap &imageData, const QVariantMap &oiioAttributes);
    Q_INVOKABLE void handBackUnchanged(const QString &id);
    /// The stored record restored by the application's own reader.
    Q_INVOKABLE QVariantMap restoredControls(const QString &id, const QVariantMap &controls);
    Q_INVOKABLE void saveSettings(const QString &id, const QVariantMap &controls);
    Q_INVOKABLE QSize imageSize(const QString &id);
    Q_INVOKABLE void clearCalls();

public slots:
    void mergeInstance(const QString &payload);

signals:
    void isPluginModeChanged();
    void isSilentChanged();
    void loadingChanged();
    void loadingStatusChanged();
    void loadingErrorChanged();
    void pluginDisplayNameChanged();
    void resizingSupportedChanged();
    void callsChanged();

    void pluginImagesAdded(const QStringList &ids, bool mergingInstance);
    void pluginImageLoaded(const QString &path, const QVariantMap &imageData);
    void pluginImageSaved(const QString &id);
    void pluginImageSavingProgress(const QString &id, double progress);
    void pluginImageSavingError(const QString &id, const QString &error);
    void trackEvent(const QString &identifier, const QVariantMap &params);
    void invalidImages(const QStringList &paths);

private:
    void record(const QString &name, const QVariantList &args);

    bool m_isPluginMode = false;
    bool m_isSilent = false;
    bool m_loading = false;
    QString m_loadingStatus;
    QString m_loadingError;
    QString m_pluginDisplayName;
    bool m_resizingSupported = true;
    QVariantList m_calls;
    QVariantMap m_storedSettings{{QStringLiteral("version"), 0}};
    QSize m_hostImageSize{-1, -1};
};
