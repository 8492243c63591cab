/*
 * Keeps one JSON file per host image and turns a controls map into a storable record and back.
 * Saving runs the controls through recordOf(), which flattens the entries to JSON text, and wraps
 * the record together with the image's absolute path. Loading finds the file by the hash of that
 * path and gives the record back only if the path inside matches. restoredControls() then parses
 * the texts, checks them and lays them over the controls in use. The store holds no state but its
 * directory, so each call goes to the disk afresh.
 */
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

#include <algorithm>
#include <array>

namespace {

constexpr QLatin1String kVersion("version");
constexpr QLatin1String kManual("manual");
constexpr QLatin1String kMaskStrokes("maskStrokes");
constexpr QLatin1String kStrokes("strokes");
constexpr QLatin1String kSubjectSettings("subjectSettings");
constexpr QLatin1String kPath("path");
constexpr QLatin1String kRecord("record");
constexpr QLatin1String kEnhance("Enhance");
constexpr QLatin1String kParams("params");
constexpr int kRecordVersion = 1;
/// The enhancement categories whose settings a record may restore.
constexpr std::array kCategoryNames{QLatin1String("Denoise"), QLatin1String("RAW"), QLatin1String("Sharpen"),
                                    QLatin1String("Enhance"), QLatin1String("Face Recovery")};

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
    // Cuts the brackets of the wrapping array off again: true is written as [true] and returned as
    // true.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString absolutePath(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The answer of load() when the file is missing, cannot be read or holds another image's path.
QVariantMap noRecord() {
    return {{kVersion, 0}};
}

/// The JSON value of text, any value JSON allows (a bare number too); nullopt when it does not parse.
std::optional<QJsonValue> parsedJson(const QString &text) {
    QJsonParseError error;
    const QJsonDocument wrapped =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // Once bracketed, 1,2 and the empty text parse as well, with two elements and none; the size
    // check turns both away.
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
        return std::nullopt;
    return wrapped.array().at(0);
}

/// A category's stored settings: a map whose known fields have their types.
bool isCategoryEntry(const QJsonValue &value) {
    if (!value.isObject())
        return false;
    const QJsonObject entry = value.toObject();
    const auto hasType = [&entry](QLatin1String field, QJsonValue::Type type) {
        // A missing field passes; a field that is there with another type, such as "enabled": 1,
        // fails the whole entry.
        return !entry.contains(field) || entry.value(field).type() == type;
    };
    return hasType(QLatin1String("category"), QJsonValue::String) &&
           hasType(QLatin1String("model"), QJsonValue::String) &&
           hasType(QLatin1String("enabled"), QJsonValue::Bool) && hasType(kParams, QJsonValue::Object);
}

bool isRestorableKey(const QString &key) {
    return key == kSubjectSettings ||
           std::find(kCategoryNames.cbegin(), kCategoryNames.cend(), key) != kCategoryNames.cend();
}

/// The entries of a version-1 record that may be restored, parsed; the rest is logged.
QVariantMap checkedEntries(const QJsonObject &record) {
    QVariantMap entries;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        const QString key = it.key();
        // restoredControls() reads these three itself, so they are passed over without a warning.
        if (key == kVersion || key == kMaskStrokes || key == kManual)
            continue;
        // recordOf() stores the controls as JSON text, so a nested object is dropped here even
        // under a known key.
        if (!isRestorableKey(key) || !it.value().isString()) {
            qWarning() << "Ignoring stored settings entry" << key << jsonText(it.value());
            continue;
        }
        const QString text = it.value().toString();
        const std::optional<QJsonValue> value = parsedJson(text);
        if (!value) {
            qWarning() << "Failed to parse settings" << key << text;
            continue;
        }
        // Either branch lets only objects through, which the toObject() below relies on.
        const bool valid = key == kSubjectSettings ? value->isObject() : isCategoryEntry(*value);
        if (!valid) {
            qWarning() << "Ignoring stored settings entry" << key << text;
            continue;
        }
        entries.insert(key, value->toObject().toVariantMap());
    }
    return entries;
}

/// over's keys replace those of base.
QVariantMap merged(QVariantMap base, const QVariantMap &over) {
    // base is a copy, so the caller's map stays as it was. Only the top level is merged: a nested
    // map in over replaces the one in base whole.
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

/// The stored Enhance entry with the host's own size at scale 1, over the current parameters.
QVariantMap fixedSizeEnhance(const QVariantMap &stored, const QVariantMap &current, const QSize &size) {
    // The lower bound turns an unknown size of -1 x -1 into 1 x 1, so no negative size gets into
    // the parameters.
    const QVariantMap fixed{{QStringLiteral("scale"), 1},
                            {QStringLiteral("width"), std::max(1, size.width())},
                            {QStringLiteral("height"), std::max(1, size.height())},
                            {QStringLiteral("mode"), QStringLiteral("scale")}};
    QVariantMap enhance = stored;
    // Later maps win: the current parameters, then the stored ones, then the four fixed values. A
    // stored scale of 2 ends as 1, while a stored parameter outside those four is kept.
    enhance.insert(kParams,
                   merged(merged(current.value(kParams).toMap(), stored.value(kParams).toMap()), fixed));
    return enhance;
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
    // The hash makes a file name of 64 hex digits from a path of any length and any characters.
    // load() and save() both come through here, which is how they meet at the same file.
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
            // take() removes the strokes before the subject entry becomes text, so they are stored
            // once, under their own key; restoredControls() puts them back.
            if (subject.contains(kStrokes))
                record.insert(kMaskStrokes, jsonText(subject.take(kStrokes)));
            entry = subject;
        }
        // The map {"model": "Low Light"} is stored as a string holding that JSON, not as a nested
        // object; checkedEntries() parses it again.
        record.insert(it.key(), jsonText(entry));
    }
    // What was exported is what the user accepted; restoring it gives the same result again.
    record.insert(kManual, true);
    return record.toVariantMap();
}

// Works in the order version, entries, fixed size, merge, strokes. The strokes come last because
// they go into the subject entry that the merge has made. The manual flag is looked at only at the
// end, so a record without it is still checked and logged before the result is dropped.
QVariantMap HostSettingsStore::restoredControls(const QVariantMap &stored, const QVariantMap &controls,
                                                const std::optional<QSize> &fixedSize) {
    const QJsonObject record = QJsonObject::fromVariantMap(stored);
    const QJsonValue version = record.value(kVersion);
    // Version 0 means that nothing is stored, an ordinary case that needs no warning. A missing
    // version is no number and goes on to the warning below.
    if (version.isDouble() && version.toDouble() == 0)
        return {};
    if (!version.isDouble() || version.toDouble() != kRecordVersion) {
        qWarning() << "Unable to load settings from plugin with unknown format version"
                   << jsonText(QJsonValue(record));
        return {};
    }
    QVariantMap entries = checkedEntries(record);
    // Enhance is put in even when the record has none, so that a scale set in the controls is
    // overridden as well.
    if (fixedSize)
        entries.insert(kEnhance, fixedSizeEnhance(entries.value(kEnhance).toMap(),
                                                  controls.value(kEnhance).toMap(), *fixedSize));
    QVariantMap restored = controls;
    // Controls {model A, enabled true} with a stored {model B} give {model B, enabled true}.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        restored.insert(it.key(), merged(controls.value(it.key()).toMap(), it.value().toMap()));
    if (record.contains(kMaskStrokes)) {
        const QJsonValue text = record.value(kMaskStrokes);
        const std::optional<QJsonValue> strokes =
            text.isString() ? parsedJson(text.toString()) : std::nullopt;
        // Without a checked subject entry in the record the strokes would land among the subject
        // settings of the current controls, so they are left out.
        if (strokes && strokes->isArray() && entries.contains(kSubjectSettings)) {
            QVariantMap subject = restored.value(kSubjectSettings).toMap();
            subject.insert(kStrokes, strokes->toArray().toVariantList());
            restored.insert(kSubjectSettings, subject);
        } else {
            qWarning() << "Failed to parse strokes" << (text.isString() ? text.toString() : jsonText(text));
        }
    }
    // Only settings the user chose are restored; Autopilot decides the others afresh.
    if (!record.value(kManual).toBool(false))
        return {};
    return restored;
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
    // The path inside must be the one asked for: a file copied or renamed to this image's hash is
    // not taken for its record.
    if (error.error != QJsonParseError::NoError ||
        stored.value(kPath).toString() != absolutePath(imagePath) || !stored.value(kRecord).isObject()) {
        qWarning() << "Ignoring unreadable host settings" << file.fileName();
        return noRecord();
    }
    // Version and entries go out unchecked; restoredControls() judges them.
    return stored.value(kRecord).toObject().toVariantMap();
}

// Replaces the image's former record whole: nothing is carried over from the old file. QSaveFile
// writes to a temporary file that takes the place of the old one at commit(), so a failed save
// leaves the former record as it was.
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
    // A write the file system cuts short (a full disk) reports what it wrote, not an error,
    // and one held in the buffer fails only at the flush: commit() would keep either.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() ||
        !file.commit()) {
        qWarning() << "Cannot write host settings" << file.fileName() << ":" << file.errorString();
        file.cancelWriting(); // does nothing once the file is closed
        return false;
    }
    return true;
}
