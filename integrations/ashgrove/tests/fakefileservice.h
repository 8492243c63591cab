#pragma once

#include "fileservice.h"

#include <map>

/// Files that exist only in memory, with the times a test gives them.
class FakeFileService : public FileService {
public:
    FileStatus status(const std::string &path) const override {
        const auto found = m_files.find(path);
        return found == m_files.end() ? FileStatus{} : found->second;
    }

    void set(const std::string &path, FileStatus status) {
        status.exists = true;
        m_files[path] = status;
    }
    void remove(const std::string &path) { m_files.erase(path); }
    /// Rewrites the file in place: a new size and modification time, same inode.
    void rewrite(const std::string &path, WallTime modified) {
        FileStatus &file = m_files[path];
        file.exists = true;
        file.size += 1;
        file.modified = modified;
    }

private:
    std::map<std::string, FileStatus> m_files;
};
