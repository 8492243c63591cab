#pragma once

#include "clock.h"
#include "fileservice.h"
#include "filestatus.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

/// Tells which expected outputs of a task the application has written since the task
/// started. Create it after taking the start time and before the application starts: it
/// notes how each output looks then, so a file that was there before and is left alone
/// never counts, however coarse the file system's times.
class OutputWatch {
public:
    /// File systems keep modification times in steps of up to two seconds (FAT).
    static constexpr std::chrono::seconds kCoarsestTimeStep{2};
    /// The kernel stamps files from a clock that trails the wall clock by up to a tick,
    /// far less than this.
    static constexpr std::chrono::seconds kStampLag{1};

    OutputWatch(const FileService &files, std::vector<std::string> outputs, WallTime start);

    std::size_t countRewritten() const;
    /// The rewritten outputs, in the order given.
    std::vector<std::string> rewrittenOutputs() const;

private:
    bool isRewritten(std::size_t index) const;

    const FileService &m_files;
    const std::vector<std::string> m_outputs;
    std::vector<FileStatus> m_before;
    const WallTime m_earliest;
};
