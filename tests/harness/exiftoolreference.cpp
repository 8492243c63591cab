#include "exiftoolreference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace ExifToolReference {

QVariantMap metadata(const QString &path) {
    QProcess process;
    process.start(QStringLiteral("exiftool"), {"-j", "-n", "-G", path});
    if (!process.waitForFinished(30000))
        return {};
    const QJsonArray array = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    return array.isEmpty() ? QVariantMap() : array.first().toObject().toVariantMap();
}

} // namespace ExifToolReference
