#pragma once

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

/// What a crash in the middle of a batch leaves on standard error: one line for each file
/// being read, processed or written, and one for each file not started, so that the user
/// knows where to go on. The lines are made before the run; the crash handler only reads them
/// and the files' states. One notice at a time; it is in force while it lives. States may be
/// set from one thread at a time; the crash may come on any thread.
class BatchCrashNotice {
public:
    enum class State : unsigned char { Waiting, InHand, Done };

    explicit BatchCrashNotice(const QStringList &files);
    ~BatchCrashNotice();
    BatchCrashNotice(const BatchCrashNotice &) = delete;
    BatchCrashNotice &operator=(const BatchCrashNotice &) = delete;

    void setState(int file, State state);
    /// Writes the lines for the files in hand, then for those waiting, to fd. Async-signal-safe.
    void write(int fd) const;

private:
    std::vector<QByteArray> m_inHandLines;
    std::vector<QByteArray> m_waitingLines;
    std::unique_ptr<std::atomic<State>[]> m_states;
};
