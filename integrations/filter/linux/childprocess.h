#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace filterplugin {

/// The application started as a child of the host. Whatever happens, the child is
/// collected: a child still running when the object goes is collected by a later call of
/// reapFinished(), so the host is never left with a zombie.
class ChildProcess {
public:
    enum class Launch { started, forkFailed, execFailed };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    /// Starts path with an argument vector of the one entry argument, in the host's
    /// environment; execFailed when the program could not be started at all.
    Launch start(const std::string &path, const char *argument);

    /// Non-blocking: true once the child has ended (its exit status is then kept) or when it
    /// can no longer be waited for.
    bool hasEnded();
    /// Waits up to grace for the child to end on its own.
    bool waitFor(std::chrono::milliseconds grace);
    /// Asks the child to end, then ends it, and collects it.
    void terminate();

    pid_t pid() const { return m_pid; }
    int exitStatus() const { return m_status; }

    /// Collects children of earlier runs that have ended since.
    static void reapFinished();

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_collected = true;
};

} // namespace filterplugin
