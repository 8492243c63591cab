/*
 * Finds out whether another process runs a given executable by walking /proc. Each numeric entry
 * is a process; its exe link is compared with the program's canonical path, and its command line
 * is read only when that matches. Nothing is kept between calls, so each answer comes from a new
 * scan.
 */
#include "programinstances.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Returns 0 for names that are not wholly a positive number: "1234" gives 1234, while "self" and
// "12x" give 0.
pid_t processId(const std::string &name) {
    char *end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    return end && *end == '\0' && pid > 0 ? pid_t(pid) : 0;
}

/// The argument vector of a running process, entries split at their NULs.
std::vector<std::string> commandLine(const std::filesystem::path &process) {
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');)
        words.push_back(word);
    return words;
}

// Position and order do not matter, and an empty list of arguments matches any process.
bool hasAll(const std::vector<std::string> &words, const std::vector<std::string> &arguments) {
    return std::all_of(arguments.begin(), arguments.end(), [&words](const std::string &argument) {
        return std::find(words.begin(), words.end(), argument) != words.end();
    });
}

} // namespace

bool ProgramInstances::anyRunning(const std::string &program, pid_t except,
                                  const std::vector<std::string> &arguments) {
    std::error_code failed;
    // The exe link holds a resolved path, so a program named through a symbolic link must be
    // resolved too or it would never match.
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
        if (std::filesystem::read_symlink(entry->path() / "exe", unreadable) == canonical && !unreadable &&
            hasAll(commandLine(entry->path()), arguments))
            return true;
    }
    return false;
}
