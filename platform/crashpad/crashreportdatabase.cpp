/*
 * Opens a crash report database directory, creating its "reports" folder if needed and placing the
 * settings file beside it; an empty or uncreatable path gives null.
 */
#include "client/crash_report_database.h"

#include <QDir>

namespace crashpad {

CrashReportDatabase::CrashReportDatabase(const base::FilePath &path) :
    m_path(path), m_settings(base::FilePath(path.value() + "/settings.json")) {}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const base::FilePath &path) {
    if (path.empty() || !QDir().mkpath(QString::fromStdString(path.value()) + "/reports"))
        return nullptr;
    return std::unique_ptr<CrashReportDatabase>(new CrashReportDatabase(path));
}

} // namespace crashpad
