#include "programinstances.h"

#include <cstdlib>
#include <filesystem>

namespace {

pid_t processId(const std::string &name) {
    char *end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    return end && *end == '\0' && pid > 0 ? pid_t(pid) : 0;
}

} // namespace

bool ProgramInstances::anyRunning(const std::string &program, pid_t except) {
    std::error_code failed;
    const std::filesystem::path canonical = std::filesystem::canonical(program, failed);
    if (failed)
        return false;
    for (std::filesystem::directory_iterator entry("/proc", failed), end; !failed && entry != end;
         entry.increment(failed)) {
        const pid_t pid = processId(entry->path().filename().string());
        if (pid == 0 || pid == except)
            continue;
        // Unreadable for another user's processes, and for ended ones not yet reaped.
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry->path() / "exe", unreadable) == canonical && !unreadable)
            return true;
    }
    return false;
}
