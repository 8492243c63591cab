#include "spawnedprocess.h"

#include "programinstances.h"

#include <cerrno>
#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

namespace {

/// Time for the program to tidy up before it is killed.
constexpr std::chrono::milliseconds kGrace(5000);
constexpr std::chrono::milliseconds kPoll(50);

RunningApplication::Termination waitForEnd(pid_t pid) {
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Someone else reaped it (or the host ignores SIGCHLD): it has ended, how is unknown.
    if (waited < 0)
        return RunningApplication::Termination::Normal;
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return clean ? RunningApplication::Termination::Normal : RunningApplication::Termination::Abnormal;
}

} // namespace

SpawnedProcess::SpawnedProcess(pid_t pid, std::string program, std::vector<std::string> hostArguments) :
    m_pid(pid), m_program(std::move(program)), m_hostArguments(std::move(hostArguments)),
    m_termination(std::make_shared<std::atomic<Termination>>(Termination::Running)) {
    try {
        std::thread([pid, termination = m_termination] { termination->store(waitForEnd(pid)); }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the process is then only seen as running, never as ended.
    }
}

RunningApplication::Termination SpawnedProcess::termination() const {
    const Termination own = m_termination->load();
    if (own == Termination::Normal && ProgramInstances::anyRunning(m_program, m_pid, m_hostArguments))
        return Termination::Running;
    return own;
}

void SpawnedProcess::terminate() {
    const auto endedWithin = [this](std::chrono::milliseconds limit) {
        for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += kPoll) {
            if (m_termination->load() != Termination::Running)
                return true;
            std::this_thread::sleep_for(kPoll);
        }
        return m_termination->load() != Termination::Running;
    };
    // Signalled only while our watcher has not collected it, so the number is still ours.
    if (m_termination->load() != Termination::Running)
        return;
    ::kill(m_pid, SIGTERM);
    if (endedWithin(kGrace))
        return;
    ::kill(m_pid, SIGKILL);
    endedWithin(kGrace);
}
