#pragma once

#include "base/files/file_path.h"
#include "client/settings.h"

#include <memory>

namespace crashpad {

/// A crash-report database: a directory holding "reports/" (one JSON file per crash) and
/// the settings file.
class CrashReportDatabase {
public:
    /// Opens the database at path, creating it when missing; null when it cannot be made.
    static std::unique_ptr<CrashReportDatabase> Initialize(const base::FilePath &path);

    Settings *GetSettings() { return &m_settings; }
    const base::FilePath &path() const { return m_path; }

private:
    explicit CrashReportDatabase(const base::FilePath &path);

    base::FilePath m_path;
    Settings m_settings;
};

} // namespace crashpad
