#pragma once

#include "runningapplication.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Finds installed applications and opens files with them.
class Workspace {
public:
    struct Launch {
        /// The started application; null when it could not be started.
        std::shared_ptr<RunningApplication> application;
        /// Why it could not be started.
        std::string failure;
    };

    virtual ~Workspace() = default;
    /// The program of the application with the given bundle identifier, if one is installed.
    virtual std::optional<std::string> urlForApplication(const std::string &bundleIdentifier) const = 0;
    /// Starts the application with the files (absolute paths) followed by the arguments, in
    /// the caller's environment with the NAME=value entries of environment added.
    virtual Launch openFiles(const std::vector<std::string> &files, const std::string &application,
                             const std::vector<std::string> &arguments,
                             const std::vector<std::string> &environment) = 0;
};
