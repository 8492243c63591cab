/*
 * Compares the entries of a JSON feed with the configured version and tells listeners what it
 * found. A check parses the feed at once, then hands the captured result to a report on the next
 * event loop turn. That report either signals the error and leaves the stored list alone, or
 * replaces the list before signalling the outcome. Path and version must therefore be set before a
 * check starts, as later changes do not reach a pending report.
 */
#include "tupdatechecker.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>
#include <QVersionNumber>

namespace {
constexpr auto kFeedSetting = "updateFeedFile";

// Versions compare number by number, so "1.10.0" is newer than "1.9.3", which a text comparison
// would get wrong. Parsing stops at a suffix: "2.1.0-beta" counts as 2.1.0 and is not offered to
// 2.1.0. With no own version set, every entry passes.
bool isNewer(const QString &entryVersion, const QString &ownVersion) {
    if (ownVersion.isEmpty())
        return true;
    return QVersionNumber::fromString(entryVersion) > QVersionNumber::fromString(ownVersion);
}
} // namespace

TUpdateChecker::TUpdateChecker(QObject *parent) :
    QObject(parent), m_feedFile(QSettings().value(kFeedSetting).toString()),
    m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

void TUpdateChecker::setFeedFile(const QString &feedFile) {
    if (feedFile == m_feedFile)
        return;
    m_feedFile = feedFile;
    emit feedFileChanged();
}

TUpdateChecker::Feed TUpdateChecker::readFeed() const {
    if (m_feedFile.isEmpty())
        return {};
    QFile file(m_feedFile);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Cannot open the update feed %1: %2").arg(m_feedFile, file.errorString())};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{}, QStringLiteral("Malformed update feed %1: %2").arg(m_feedFile, parseError.errorString())};
    const QJsonArray entries =
        document.isArray() ? document.array() : document.object().value("updates").toArray();
    // toArray() gives an empty array for a missing or mistyped list too; this test keeps that
    // error apart from a list that is really empty, which means no update.
    if (!document.isArray() && !document.object().value("updates").isArray())
        return {{}, QStringLiteral("The update feed %1 holds no list of updates").arg(m_feedFile)};
    Feed feed;
    for (const QJsonValue &value : entries) {
        const QVariantMap entry = value.toObject().toVariantMap();
        if (isNewer(entry.value("app_version").toString(), m_version))
            feed.entries << entry;
    }
    return feed;
}

void TUpdateChecker::checkForUpdates(bool manual) {
    // Reported on the next turn of the event loop, as a check over a network would be.
    QTimer::singleShot(0, this, [this, manual, feed = readFeed()] { report(feed, manual); });
}

void TUpdateChecker::report(const Feed &feed, bool manual) {
    if (!feed.error.isEmpty()) {
        qWarning() << "Update check failed:" << feed.error;
        emit checkFailed(manual, feed.error);
        return;
    }
    setUpdateVersions(feed.entries);
    if (feed.entries.isEmpty())
        emit noUpdateAvailable(manual);
    else
        emit updateAvailable(manual);
}

void TUpdateChecker::setUpdateVersions(const QVariantList &versions) {
    if (versions == m_updateVersions)
        return;
    // Taken before the list is replaced: going from one entry to three changes the list but not
    // the availability, so only the first signal fires.
    const bool wasAvailable = isUpdateAvailable();
    m_updateVersions = versions;
    emit updateVersionsChanged();
    if (wasAvailable != isUpdateAvailable())
        emit isUpdateAvailableChanged();
}

bool TUpdateChecker::startUpdate(const QVariantMap &update) {
    const QUrl page(update.value("release_notes_url").toString(), QUrl::StrictMode);
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty()) {
        qWarning() << "Not opening the update page, not an https address:"
                   << update.value("release_notes_url").toString();
        return false;
    }
    qInfo() << "Opening the update page:" << page.toString();
    return m_openUrl(page);
}
