#pragma once

#include "runningapplication.h"

#include <atomic>
#include <memory>
#include <sys/types.h>

/// A child process of ours, watched by a thread of its own that waits for it, so its end is
/// known at once and it never lingers as a zombie. The watcher outlives this object when
/// the process does.
class SpawnedProcess : public RunningApplication {
public:
    explicit SpawnedProcess(pid_t pid);

    pid_t pid() const { return m_pid; }
    Termination termination() const override;

private:
    const pid_t m_pid;
    const std::shared_ptr<std::atomic<Termination>> m_termination;
};
