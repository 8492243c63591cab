#include "client/settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace crashpad {

namespace {
constexpr auto kUploadsEnabled = "uploadsEnabled";
}

Settings::Settings(base::FilePath file) : m_file(std::move(file)) {}

bool Settings::SetUploadsEnabled(bool enabled) {
    QSaveFile file(QString::fromStdString(m_file.value()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(QJsonObject{{kUploadsEnabled, enabled}}).toJson();
    // A full disk cuts a write short without an error, and commit() keeps what was written:
    // only a whole, flushed record may replace the earlier one.
    if (file.write(text) != text.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool Settings::GetUploadsEnabled(bool *enabled) const {
    QFile file(QString::fromStdString(m_file.value()));
    if (!enabled || !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    *enabled = settings.value(kUploadsEnabled).toBool(false);
    return true;
}

} // namespace crashpad
