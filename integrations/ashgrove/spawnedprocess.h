#pragma once

#include "runningapplication.h"

#include <atomic>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

/// A child process of ours, watched by a thread of its own that waits for it, so its end is
/// known at once and it never lingers as a zombie. The watcher outlives this object when
/// the process does.
///
/// A program that finds an instance of itself serving the same host hands its files over to
/// that instance and ends at once with status 0. After such an end the application goes on
/// in the other instance, so a clean end counts only once no other process runs the program
/// with the same host arguments; a copy the user opened without them does not count.
class SpawnedProcess : public RunningApplication {
public:
    SpawnedProcess(pid_t pid, std::string program, std::vector<std::string> hostArguments);

    Termination termination() const override;
    /// Ends this process only, never an instance it handed its files to.
    void terminate() override;

private:
    const pid_t m_pid;
    const std::string m_program;
    const std::vector<std::string> m_hostArguments;
    const std::shared_ptr<std::atomic<Termination>> m_termination;
};
