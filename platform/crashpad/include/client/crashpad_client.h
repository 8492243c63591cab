#pragma once

#include "base/files/file_path.h"

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <ucontext.h>

namespace crashpad {

/// Starts the crash handler process and installs the crash signal handlers of this
/// process. When the process crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP),
/// the signal number and a backtrace go to the handler, which writes a report into the
/// database; the handler uploads nothing. The handler lives on when the client object is
/// destroyed and ends when this process ends. Start it once, from one thread.
class CrashpadClient {
public:
    CrashpadClient() = default;
    CrashpadClient(const CrashpadClient &) = delete;
    CrashpadClient &operator=(const CrashpadClient &) = delete;

    /// True when the handler started and confirmed that it is ready. The configuration
    /// (database, url, annotations, attachments) reaches the handler through a pipe, never
    /// its command line, so that the upload token does not show in the process list.
    /// `restartable` and `asynchronous_start` are accepted; the start is always synchronous.
    bool StartHandler(const base::FilePath &handler, const base::FilePath &database,
                      const base::FilePath &metrics_dir, const std::string &url,
                      const std::map<std::string, std::string> &annotations,
                      const std::vector<std::string> &arguments, bool restartable, bool asynchronous_start,
                      const std::vector<base::FilePath> &attachments = {});

    /// Called first when the process crashes, in the signal handler on the crashing thread, so
    /// it may only do what a signal handler may. Returning true means the crash was handled:
    /// no report is written. Null removes the handler.
    using FirstChanceHandler = bool (*)(int signal, siginfo_t *info, ucontext_t *context);
    static void SetFirstChanceExceptionHandler(FirstChanceHandler handler);
};

} // namespace crashpad
