#pragma once

#include "clock.h"

#include <cstdint>

/// What the plug-in needs to know of a file to tell whether it has been written: whether it
/// exists, its kind, its identity (device and inode change when a file is replaced), its
/// size and its modification time.
struct FileStatus {
    bool exists = false;
    bool isDirectory = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    WallTime modified{};

    /// True when both describe the same unchanged file, or both a missing one.
    bool sameFileAs(const FileStatus &other) const {
        if (!exists || !other.exists)
            return exists == other.exists;
        return isDirectory == other.isDirectory && device == other.device && inode == other.inode &&
               size == other.size && modified == other.modified;
    }
};
