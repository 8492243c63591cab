#include "hostsettingsstore.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr QLatin1String kVersion("version");
constexpr QLatin1String kManual("manual");
constexpr QLatin1String kMaskStrokes("maskStrokes");
constexpr QLatin1String kStrokes("strokes");
constexpr QLatin1String kSubjectSettings("subjectSettings");
constexpr QLatin1String kPath("path");
constexpr QLatin1String kRecord("record");
constexpr int kRecordVersion = 1;

/// Entries of a controls map that describe Autopilot rather than the image's settings.
bool isAutopilotEntry(const QString &key) {
    return key == QLatin1String("autoPilot") || key == QLatin1String("autoPilotSettings");
}

QString jsonText(const QJsonValue &value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar entry: wrapped and unwrapped so that the text is plain JSON as well.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString absolutePath(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QVariantMap noRecord() {
    return {{kVersion, 0}};
}

} // namespace

HostSettingsStore::HostSettingsStore(const QString &directory) : m_directory(directory) {}

QString HostSettingsStore::directory() const {
    if (!m_directory.isEmpty())
        return m_directory;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/host-settings");
}

QString HostSettingsStore::fileOf(const QString &imagePath) const {
    const QByteArray hash =
        QCryptographicHash::hash(absolutePath(imagePath).toUtf8(), QCryptographicHash::Sha256).toHex();
    return directory() + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".json");
}

QVariantMap HostSettingsStore::recordOf(const QVariantMap &controls) {
    QJsonObject record{{kVersion, kRecordVersion}};
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        if (isAutopilotEntry(it.key()))
            continue;
        QJsonValue entry = QJsonValue::fromVariant(it.value());
        if (it.key() == kSubjectSettings && entry.isObject()) {
            QJsonObject subject = entry.toObject();
            if (subject.contains(kStrokes))
                record.insert(kMaskStrokes, jsonText(subject.take(kStrokes)));
            entry = subject;
        }
        record.insert(it.key(), jsonText(entry));
    }
    // What was exported is what the user accepted; restoring it gives the same result again.
    record.insert(kManual, true);
    return record.toVariantMap();
}

QVariantMap HostSettingsStore::load(const QString &imagePath) const {
    QFile file(fileOf(imagePath));
    if (!file.exists())
        return noRecord();
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Cannot read host settings" << file.fileName() << ":" << file.errorString();
        return noRecord();
    }
    QJsonParseError error;
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError ||
        stored.value(kPath).toString() != absolutePath(imagePath) || !stored.value(kRecord).isObject()) {
        qWarning() << "Ignoring unreadable host settings" << file.fileName();
        return noRecord();
    }
    return stored.value(kRecord).toObject().toVariantMap();
}

bool HostSettingsStore::save(const QString &imagePath, const QVariantMap &controls) const {
    const QString dir = directory();
    if (!QDir().mkpath(dir)) {
        qWarning() << "Cannot create the host settings folder" << dir;
        return false;
    }
    const QJsonObject stored{{kPath, absolutePath(imagePath)},
                             {kRecord, QJsonObject::fromVariantMap(recordOf(controls))}};
    const QByteArray text = QJsonDocument(stored).toJson();
    QSaveFile file(fileOf(imagePath));
    // A write the file system cuts short (a full disk) reports what it wrote, not an error.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qWarning() << "Cannot write host settings" << file.fileName() << ":" << file.errorString();
        return false;
    }
    return true;
}
