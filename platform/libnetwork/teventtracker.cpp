#include "teventtracker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>

namespace {
// Every tracker of the process appends to the same file.
QMutex s_fileMutex;
} // namespace

TEventTracker::TEventTracker(QObject *parent) : QObject(parent) {}

void TEventTracker::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void TEventTracker::setDev(bool isDev) {
    if (isDev == m_isDev)
        return;
    m_isDev = isDev;
    emit isDevChanged();
}

void TEventTracker::setUniqueId(const QString &uniqueId) {
    if (uniqueId == m_uniqueId)
        return;
    m_uniqueId = uniqueId;
    emit uniqueIdChanged();
}

QString TEventTracker::eventFilePath() {
    return QStringLiteral("%1/%2/%3/Logs/usage-events.jsonl")
        .arg(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
             QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

bool TEventTracker::track(const QString &name, const QVariantMap &parameters) const {
    if (!m_enabled)
        return false;
    const QJsonObject event{
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"event", name},
        {"uniqueId", m_uniqueId},
        {"dev", m_isDev},
        {"parameters", QJsonObject::fromVariantMap(parameters)},
    };
    const QString path = eventFilePath();
    QMutexLocker lock(&s_fileMutex);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    // Unbuffered, so that the line reaches the file here or not at all: a part of it that a
    // full disk refused would otherwise be written later, after it was taken back.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        qWarning() << "Could not record usage event:" << path << file.errorString();
        return false;
    }
    const qint64 end = file.size();
    if (file.write(line) != line.size()) {
        qWarning() << "Could not record usage event:" << path << file.errorString();
        // A line cut short would run into the next event and spoil both.
        file.resize(end);
        return false;
    }
    return true;
}
