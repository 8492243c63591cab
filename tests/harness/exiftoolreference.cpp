/*
 * Runs exiftool once per call and turns the first object of its JSON output into a map, with the
 * caller's options choosing how tags are grouped.
 */
#include "exiftoolreference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace ExifToolReference {

namespace {

QVariantMap run(const QStringList &options, const QString &path) {
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{"-j", "-n"} + options + QStringList{path});
    // Also false when the program cannot be started, so a missing exiftool gives an empty map.
    if (!process.waitForFinished(30000))
        return {};
    const QJsonArray array = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return array.isEmpty() ? QVariantMap() : array.first().toObject().toVariantMap();
}

} // namespace

QVariantMap metadata(const QString &path) {
    return run({"-G"}, path);
}

QVariantMap groupedMetadata(const QString &path) {
    return run({"-a", "-G1"}, path);
}

} // namespace ExifToolReference
