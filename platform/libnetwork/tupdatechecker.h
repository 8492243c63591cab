#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

/// Offers newer versions of the application, read from a local update feed: a JSON file
/// whose path is the setting "updateFeedFile" (none by default, so there is never an update).
/// The feed is an array of entries, or an object whose "updates" holds that array; each entry
/// is a map with "app_version", "release_datetime", "release_notes_url", "release_highlights",
/// "inapp_installer_file_size_bytes" and "is_compatible". Entries whose version is not newer
/// than `version` are left out; the others keep the feed's order.
///
/// Nothing is downloaded, installed or run: starting an update opens the entry's page in the
/// browser, and only when it is an https address. Results arrive as queued signals on the
/// thread that created the checker, which is the only thread that may use it.
class TUpdateChecker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cname MEMBER m_cname NOTIFY configurationChanged)
    Q_PROPERTY(QString webApiKey MEMBER m_webApiKey NOTIFY configurationChanged)
    Q_PROPERTY(QString version MEMBER m_version NOTIFY configurationChanged)
    Q_PROPERTY(QString uniqueId MEMBER m_uniqueId NOTIFY configurationChanged)
    Q_PROPERTY(bool isAlpha MEMBER m_isAlpha NOTIFY configurationChanged)
    Q_PROPERTY(bool isBeta MEMBER m_isBeta NOTIFY configurationChanged)
    Q_PROPERTY(bool isDev MEMBER m_isDev NOTIFY configurationChanged)
    Q_PROPERTY(QString logDir MEMBER m_logDir NOTIFY configurationChanged)
    /// The feed file; starts as the setting "updateFeedFile".
    Q_PROPERTY(QString feedFile READ feedFile WRITE setFeedFile NOTIFY feedFileChanged)
    Q_PROPERTY(QVariantList updateVersions READ updateVersions NOTIFY updateVersionsChanged)
    Q_PROPERTY(bool isUpdateAvailable READ isUpdateAvailable NOTIFY isUpdateAvailableChanged)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit TUpdateChecker(QObject *parent = nullptr);

    QString feedFile() const { return m_feedFile; }
    void setFeedFile(const QString &feedFile);
    QVariantList updateVersions() const { return m_updateVersions; }
    bool isUpdateAvailable() const { return !m_updateVersions.isEmpty(); }

    /// Reads the feed; reports `updateAvailable`, `noUpdateAvailable` or, when the feed cannot
    /// be read, `checkFailed` (the list of updates stays as it was).
    Q_INVOKABLE void checkForUpdates(bool manual = false);
    /// Opens the entry's release page in the browser; false when it is not an https address.
    Q_INVOKABLE bool startUpdate(const QVariantMap &update);

    /// Replaces the browser (tests).
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

signals:
    void configurationChanged();
    void feedFileChanged();
    void updateVersionsChanged();
    void isUpdateAvailableChanged();
    void updateAvailable(bool manual);
    void noUpdateAvailable(bool manual);
    void checkFailed(bool manual, const QString &error);
    /// Megabytes received and in all; never emitted, as nothing is downloaded.
    void updateDownloadProgressChanged(int read, int total);
    /// The application is to close for an installer; never emitted, as nothing is installed.
    void closeApp();

private:
    struct Feed {
        QVariantList entries;
        QString error;
    };
    Feed readFeed() const;
    void setUpdateVersions(const QVariantList &versions);
    void report(const Feed &feed, bool manual);

    QString m_cname;
    QString m_webApiKey;
    QString m_version;
    QString m_uniqueId;
    bool m_isAlpha = false;
    bool m_isBeta = false;
    bool m_isDev = false;
    QString m_logDir;
    QString m_feedFile;
    QVariantList m_updateVersions;
    UrlOpener m_openUrl;
};
