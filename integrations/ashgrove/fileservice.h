#pragma once

#include "filestatus.h"

#include <string>

/// File attributes as the plug-in reads them. Safe to use from any thread.
class FileService {
public:
    virtual ~FileService() = default;
    /// The status of the file at path; a missing or unreadable file reads as not existing.
    virtual FileStatus status(const std::string &path) const = 0;
};
