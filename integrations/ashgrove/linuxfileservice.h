#pragma once

#include "fileservice.h"

/// File attributes from stat(2), modification times to the nanosecond the file system keeps.
class LinuxFileService : public FileService {
public:
    FileStatus status(const std::string &path) const override;
};
