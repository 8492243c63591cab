#pragma once

#include "base/files/file_path.h"

namespace crashpad {

/// The settings of one crash-report database, stored in a file inside it. Reports are only
/// ever kept locally; the upload switch is recorded for the handler and nothing else.
class Settings {
public:
    explicit Settings(base::FilePath file);

    bool SetUploadsEnabled(bool enabled);
    bool GetUploadsEnabled(bool *enabled) const;

private:
    base::FilePath m_file;
};

} // namespace crashpad
