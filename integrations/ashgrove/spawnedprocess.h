#pragma once

#include "runningapplication.h"

#include <atomic>
#include <memory>
#include <string>
#include <sys/types.h>

/// A child process of ours, watched by a thread of its own that waits for it, so its end is
/// known at once and it never lingers as a zombie. The watcher outlives this object when
/// the process does.
///
/// A program that finds an instance of itself already running hands its files over to that
/// instance and ends at once with status 0. After such an end the application goes on in
/// the other instance, so a clean end counts only once no other process runs the program.
class SpawnedProcess : public RunningApplication {
public:
    SpawnedProcess(pid_t pid, std::string program);

    Termination termination() const override;

private:
    const pid_t m_pid;
    const std::string m_program;
    const std::shared_ptr<std::atomic<Termination>> m_termination;
};
