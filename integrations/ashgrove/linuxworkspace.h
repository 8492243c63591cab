#pragma once

#include "workspace.h"

#include <map>
#include <string>

/// Finds applications by bundle identifier and starts them with posix_spawn, never through
/// a shell. An application is found from the settings file (lines
/// "bundle.identifier=/path/to/program"), else at its install location; only an executable
/// file counts.
class LinuxWorkspace : public Workspace {
public:
    LinuxWorkspace(std::string settingsFile, std::map<std::string, std::string> installLocations);

    /// The per-user settings file: $XDG_CONFIG_HOME (or ~/.config) + "/Velmora/ashgrove.conf".
    static std::string defaultSettingsFile();

    std::optional<std::string> urlForApplication(const std::string &bundleIdentifier) const override;
    /// The application gets its own path as argv[0], then the files, then the arguments; its
    /// standard input is /dev/null, it inherits no other descriptor of the host beyond the
    /// standard output and error, and it runs in a session of its own.
    Launch openFiles(const std::vector<std::string> &files, const std::string &application,
                     const std::vector<std::string> &arguments,
                     const std::vector<std::string> &environment) override;

private:
    std::optional<std::string> setting(const std::string &bundleIdentifier) const;

    const std::string m_settingsFile;
    const std::map<std::string, std::string> m_installLocations;
};
