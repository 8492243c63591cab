#include "childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace filterplugin {

namespace {

constexpr std::chrono::milliseconds kPollInterval(100);
// Time for the application to tidy up (answer, remove its files) before it is killed.
constexpr std::chrono::milliseconds kTerminateGrace(5000);

/// Children that outlived their run, collected later.
std::vector<pid_t> &pendingChildren() {
    static std::vector<pid_t> pending;
    return pending;
}

} // namespace

ChildProcess::~ChildProcess() {
    if (!m_collected && !hasEnded())
        pendingChildren().push_back(m_pid);
}

ChildProcess::Launch ChildProcess::start(const std::string &path, const char *argument) {
    // Everything the child needs is built before the fork: between fork and exec it calls
    // only async-signal-safe functions.
    const char *file = path.c_str();
    char *const argv[] = {const_cast<char *>(argument), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Launch::forkFailed;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return Launch::forkFailed;
    }
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close(report[0]);
        ::execv(file, argv);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    m_pid = pid;
    m_collected = false;
    // The pipe closes on a successful exec; an error number arrives when it failed.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_collected = true;
        return Launch::execFailed;
    }
    return Launch::started;
}

bool ChildProcess::hasEnded() {
    if (m_collected)
        return true;
    const pid_t got = ::waitpid(m_pid, &m_status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR))
        return false;
    m_collected = true; // ended, or no longer ours to wait for
    return true;
}

bool ChildProcess::waitFor(std::chrono::milliseconds grace) {
    for (auto waited = std::chrono::milliseconds(0); !hasEnded(); waited += kPollInterval) {
        if (waited >= grace)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

void ChildProcess::terminate() {
    if (hasEnded())
        return;
    ::kill(m_pid, SIGTERM);
    if (waitFor(kTerminateGrace))
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    m_collected = true;
}

void ChildProcess::reapFinished() {
    auto &pending = pendingChildren();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](pid_t pid) {
                                     const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
                                     return got == pid || (got < 0 && errno != EINTR);
                                 }),
                  pending.end());
}

} // namespace filterplugin
