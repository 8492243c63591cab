/*
 * Collects log lines in memory under a mutex, so that a test can compare them in the order
 * written.
 */
#pragma once

#include "systemlog.h"

#include <mutex>
#include <string>
#include <vector>

/// Keeps every line written, from any thread.
class RecordingLog : public SystemLog {
public:
    void write(const std::string &line) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    // Returns a copy made under the lock, so later writes leave the caller's list alone.
    std::vector<std::string> lines() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
