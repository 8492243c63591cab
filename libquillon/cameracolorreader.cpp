/*
 * Looks up camera colour data in a JSON table that is parsed from a resource on first use and
 * shared by the whole process. Every query goes through table(), which calls load() first, so
 * callers need no set-up step.
 */
#include "cameracolorreader.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &tableMutex() {
    static QMutex mutex;
    return mutex;
}

QJsonObject &cameraColorInfo() {
    static QJsonObject table;
    return table;
}

// Each element is a pair of numbers, such as [1, 2]. A value that is missing or not an array gives
// an empty list.
QList<SRational> rationalsOf(const QJsonValue &value) {
    QList<SRational> out;
    const QJsonArray pairs = value.toArray();
    for (const QJsonValue &pair : pairs) {
        const QJsonArray p = pair.toArray();
        out.append(SRational{p.at(0).toInt(), p.at(1).toInt()});
    }
    return out;
}

} // namespace

void CameraColorReader::load() {
    const QMutexLocker lock(&tableMutex());
    QJsonObject &table = cameraColorInfo();
    // An empty table stands for "not loaded", so a failed attempt is repeated by the next query.
    if (!table.isEmpty())
        return;
    QFile file(QStringLiteral(":/camera_color.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not load camera color JSON";
        return;
    }
    table = QJsonDocument::fromJson(file.readAll()).object();
}

const QJsonObject &CameraColorReader::table() {
    load();
    // Written once under the lock before any reader gets here; read-only from then on.
    return cameraColorInfo();
}

bool CameraColorReader::hasCamera(const QString &name) {
    return table().contains(name.toLower());
}

QStringList CameraColorReader::searchCamera(const QString &model) {
    QStringList found;
    const QJsonObject &t = table();
    for (auto it = t.constBegin(); it != t.constEnd(); ++it) {
        // Matching the end lets a model find keys that begin with a maker's name. An empty model
        // matches every key.
        if (it.key().endsWith(model, Qt::CaseInsensitive))
            found.append(it.key());
    }
    return found;
}

CameraInfo CameraColorReader::get(const QString &name) {
    // An unknown name turns into an empty object here, and the lookups below then yield 0 and
    // empty lists without further checks.
    const QJsonObject entry = table().value(name.toLower()).toObject();
    CameraInfo info;
    info.calibrationIlluminant1 =
        CalibrationIlluminant(unsigned(entry.value(QStringLiteral("CalibrationIlluminant1")).toInt()));
    info.calibrationIlluminant2 =
        CalibrationIlluminant(unsigned(entry.value(QStringLiteral("CalibrationIlluminant2")).toInt()));
    info.colorMatrix1 = rationalsOf(entry.value(QStringLiteral("ColorMatrix1")));
    info.colorMatrix2 = rationalsOf(entry.value(QStringLiteral("ColorMatrix2")));
    info.forwardMatrix1 = rationalsOf(entry.value(QStringLiteral("ForwardMatrix1")));
    info.forwardMatrix2 = rationalsOf(entry.value(QStringLiteral("ForwardMatrix2")));
    const QJsonObject exposures = entry.value(QStringLiteral("BaselineExposure")).toObject();
    for (auto it = exposures.constBegin(); it != exposures.constEnd(); ++it)
        info.baselineExposure.insert(it.key(), it.value().toDouble());
    return info;
}
