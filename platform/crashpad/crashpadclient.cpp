/*
 * Starts a separate crash handler process and reports this process's crash to it. StartHandler()
 * spawns the handler with one pipe as its standard input and another as its standard output, sends
 * the configuration and waits for an acknowledgement; only then does it publish the pipe and
 * process id and install the signal handlers. On a crash, onCrash() writes the signal, process id
 * and backtrace to that same pipe and waits for the handler to end. The pipe stays open in
 * between, so its closing without a crash record tells the handler that the client has ended.
 */
#include "client/crashpad_client.h"

#include "handlerprotocol_p.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace crashpad {

namespace {

constexpr int kReadyTimeoutMs = 5000;
constexpr int kMaxFrames = 64;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Shared with the signal handler: plain values only.
int s_crashFd = -1;
pid_t s_handlerPid = -1;
// Set by the first crash and never cleared, so no second signal can start another report.
std::atomic_flag s_crashing = ATOMIC_FLAG_INIT;
std::atomic<CrashpadClient::FirstChanceHandler> s_firstChance{nullptr};

// A pipe may take only part of the data, so the rest is sent again: of 10 bytes with 4 accepted,
// the next round writes 6. Also called from the signal handler, so it must stay with plain system
// calls.
bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Async-signal-safe decimal text of a non-negative number.
size_t formatNumber(long value, char *out) {
    char digits[24];
    size_t n = 0;
    // Digits come out last first, 139 as 9, 3, 1, and are reversed below. The do-while gives "0"
    // for zero. The text has no terminating null; the caller uses the returned length.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < sizeof digits);
    for (size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

void writeText(int fd, const char *text) {
    writeAll(fd, text, std::strlen(text));
}

void onCrash(int signal, siginfo_t *info, void *context) {
    const bool first = !s_crashing.test_and_set();
    const CrashpadClient::FirstChanceHandler firstChance = s_firstChance.load();
    // A first-chance handler that returns true has dealt with the signal: no report is written and
    // the signal is not raised again.
    if (first && firstChance && firstChance(signal, info, static_cast<ucontext_t *>(context)))
        return;
    if (first && s_crashFd >= 0) {
        char line[64];
        size_t n = 0;
        for (const char *p = protocol::kCrash; *p; ++p)
            line[n++] = *p;
        line[n++] = '\t';
        n += formatNumber(signal, line + n);
        line[n++] = '\t';
        n += formatNumber(long(::getpid()), line + n);
        line[n++] = '\n';
        writeAll(s_crashFd, line, n);
        writeText(s_crashFd, protocol::kBacktrace);
        writeText(s_crashFd, "\n");
        void *frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, s_crashFd);
        // This record makes the handler stop reading and write its report, so it must follow the
        // last frame.
        writeText(s_crashFd, protocol::kEnd);
        writeText(s_crashFd, "\n");
        ::close(s_crashFd);
        s_crashFd = -1;
        // The report is complete once the handler has ended.
        while (::waitpid(s_handlerPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // SA_RESETHAND restored the default action: a fault repeats on return, a raised
    // signal is raised again.
    ::raise(signal);
}

void installSignalHandlers() {
    // Load the unwinder now: its first use may allocate, which a signal handler must not.
    void *frames[1];
    ::backtrace(frames, 1);

    // A stack overflow leaves no room to run onCrash() on the normal stack. The buffer is static
    // because it must outlive this call; sigaltstack() registers it for the calling thread only.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &onCrash;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kCrashSignals)
        ::sigaction(signal, &action, nullptr);
}

QByteArray record(const char *key, const std::string &value) {
    // Percent-encoding keeps tabs and line breaks in a value from being read as separators: "a\tb"
    // is sent as "a%09b".
    return QByteArray(key) + '\t' + QByteArray::fromStdString(value).toPercentEncoding() + '\n';
}

bool waitForAck(int fd) {
    QByteArray answer;
    pollfd p{fd, POLLIN, 0};
    while (!answer.contains('\n')) {
        // The timeout applies to each wait, not to the whole answer. A handler that exits early is
        // noticed at once as end of input, provided the caller has closed its own copy of the
        // pipe's write end.
        const int ready = ::poll(&p, 1, kReadyTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
    return answer.startsWith(QByteArray(protocol::kAck) + '\n');
}

} // namespace

bool CrashpadClient::StartHandler(const base::FilePath &handler, const base::FilePath &database,
                                  const base::FilePath &metrics_dir, const std::string &url,
                                  const std::map<std::string, std::string> &annotations,
                                  const std::vector<std::string> &arguments, bool, bool,
                                  const std::vector<base::FilePath> &attachments) {
    if (s_handlerPid > 0 || handler.empty())
        return false;
    int crashPipe[2], ackPipe[2];
    // Close-on-exec keeps the handler from inheriting the write end of its own input, which would
    // hide the client's end from it. The copies made by dup2 below stay open across the exec.
    if (::pipe2(crashPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(ackPipe, O_CLOEXEC) != 0) {
        ::close(crashPipe[0]);
        ::close(crashPipe[1]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, crashPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ackPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argvStrings{handler.value()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into argvStrings, which must not change from here until the spawn.
    for (std::string &s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, handler.value().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(crashPipe[0]);
    ::close(ackPipe[1]);
    if (spawned != 0) {
        ::close(crashPipe[1]);
        ::close(ackPipe[0]);
        return false;
    }

    QByteArray config = record(protocol::kDatabase, database.value()) +
                        record(protocol::kMetrics, metrics_dir.value()) + record(protocol::kUrl, url);
    for (const auto &[key, value] : annotations)
        config += QByteArray(protocol::kAnnotation) + '\t' +
                  QByteArray::fromStdString(key).toPercentEncoding() + '\t' +
                  QByteArray::fromStdString(value).toPercentEncoding() + '\n';
    for (const base::FilePath &attachment : attachments)
        config += record(protocol::kAttachment, attachment.value());
    // Must come last: the handler stops reading its configuration at this record and then
    // acknowledges.
    config += QByteArray(protocol::kReady) + '\n';

    // A handler that dies early must not kill this process through SIGPIPE.
    struct sigaction ignorePipe {
    }, previousPipe{};
    ignorePipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignorePipe, &previousPipe);
    const bool ready =
        writeAll(crashPipe[1], config.constData(), size_t(config.size())) && waitForAck(ackPipe[0]);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(ackPipe[0]);
    if (!ready) {
        ::close(crashPipe[1]);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    // Both values are set before the signal handlers are installed, since onCrash() reads them.
    s_crashFd = crashPipe[1];
    s_handlerPid = pid;
    installSignalHandlers();
    return true;
}

void CrashpadClient::SetFirstChanceExceptionHandler(FirstChanceHandler handler) {
    // Works before or after StartHandler(); null turns the hook off.
    s_firstChance.store(handler);
}

} // namespace crashpad
