#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// Looks for running processes of a program among those whose executable the caller may
/// inspect (the user's own).
class ProgramInstances {
public:
    /// True when a process other than except runs the executable file at program with every
    /// one of arguments among its own.
    static bool anyRunning(const std::string &program, pid_t except,
                           const std::vector<std::string> &arguments);
};
