#pragma once

#include <QtGlobal>

/// Makes the file system refuse writes past a size in this process while it lives, as a full
/// disk does: a write that crosses the limit is cut short, the next one fails. The signal
/// that such a write raises is ignored from then on. Create it on the test's thread.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    /// False when the limit could not be set (check it before relying on it).
    bool isSet() const { return m_set; }

    /// Sets the limit for good, soft and hard: for a child process before it starts its program.
    static bool setForGood(qint64 bytes);

private:
    quint64 m_previous = 0;
    bool m_set = false;
};
