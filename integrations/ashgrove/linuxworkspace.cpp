/*
 * Looks up a program's path and launches it with posix_spawn. The lookup reads the settings file
 * anew on each call, so an edit takes effect without a restart, and falls back to the map given at
 * construction. The launch builds argument and environment arrays whose pointers lead into local
 * strings, lets prepare set the child's descriptors and signals, and returns either a
 * SpawnedProcess or an error text.
 */
#include "linuxworkspace.h"

#include "spawnedprocess.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace {

// Since stat follows links, a link to a program passes. The regular-file test is needed because a
// directory with search permission also passes access with X_OK.
bool isExecutableFile(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Strips both ends and keeps inner blanks: " a b \r" has its first kept character at 1 and its
// last at 3, giving the 3 characters "a b". Including "\r" lets files with CRLF line ends work.
std::string trimmed(const std::string &text) {
    const char *space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

/// Owns one of posix_spawn's option objects for the length of a launch.
template <typename T, int (*Init)(T *), int (*Destroy)(T *)> class SpawnOptions {
public:
    SpawnOptions() { Init(&m_options); }
    ~SpawnOptions() { Destroy(&m_options); }
    // A copy would hand the same option object to Destroy twice.
    SpawnOptions(const SpawnOptions &) = delete;
    SpawnOptions &operator=(const SpawnOptions &) = delete;
    T *get() { return &m_options; }

private:
    T m_options;
};

using SpawnFileActions = SpawnOptions<posix_spawn_file_actions_t, &::posix_spawn_file_actions_init,
                                      &::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnOptions<posix_spawnattr_t, &::posix_spawnattr_init, &::posix_spawnattr_destroy>;

/// The application starts as if from the desktop: nothing of the host's signal mask,
/// ignored signals, standard input, open descriptors or process group.
int prepare(SpawnFileActions &actions, SpawnAttributes &attributes) {
    if (int rc = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0))
        return rc;
    // Closes descriptors from 3 upwards in the child, leaving standard output and error shared
    // with the host.
    if (int rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1))
        return rc;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The handling of these two signals cannot be changed, so they stay out of the set to be
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (int rc = ::posix_spawnattr_setsigmask(attributes.get(), &none))
        return rc;
    if (int rc = ::posix_spawnattr_setsigdefault(attributes.get(), &all))
        return rc;
    // The mask and default set stored above take effect only when their flags are set here; the
    // session flag needs no further value.
    return ::posix_spawnattr_setflags(attributes.get(),
                                      POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
}

} // namespace

LinuxWorkspace::LinuxWorkspace(std::string settingsFile,
                               std::map<std::string, std::string> installLocations) :
    m_settingsFile(std::move(settingsFile)),
    m_installLocations(std::move(installLocations)) {}

std::string LinuxWorkspace::defaultSettingsFile() {
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A variable that is set but empty counts as unset: with HOME=/home/u the result is then
    // /home/u/.config/Velmora/ashgrove.conf.
    if (configHome && *configHome)
        base = configHome;
    else if (const char *home = std::getenv("HOME"))
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/Velmora/ashgrove.conf";
}

// A file that cannot be opened yields no lines and so reads as having no setting.
std::optional<std::string> LinuxWorkspace::setting(const std::string &bundleIdentifier) const {
    std::ifstream in(m_settingsFile);
    std::string line;
    while (std::getline(in, line)) {
        const std::string entry = trimmed(line);
        const auto equals = entry.find('=');
        if (entry.empty() || entry.front() == '#' || equals == std::string::npos)
            continue;
        // Only the first '=' divides the entry, so a path may itself contain one. The first
        // matching line wins; later lines for the same identifier are not read.
        if (trimmed(entry.substr(0, equals)) == bundleIdentifier)
            return trimmed(entry.substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<std::string> LinuxWorkspace::urlForApplication(const std::string &bundleIdentifier) const {
    // A configured path that is not an executable file is passed over, and the install location
    // still gets its chance.
    if (const auto configured = setting(bundleIdentifier); configured && isExecutableFile(*configured))
        return configured;
    if (const auto installed = m_installLocations.find(bundleIdentifier);
        installed != m_installLocations.end() && isExecutableFile(installed->second))
        return installed->second;
    return std::nullopt;
}

Workspace::Launch LinuxWorkspace::openFiles(const std::vector<std::string> &files,
                                            const std::string &application,
                                            const std::vector<std::string> &arguments,
                                            const std::vector<std::string> &environment) {
    std::vector<std::string> words{application};
    words.insert(words.end(), files.begin(), files.end());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of words, so words must not grow or change from here
    // until the spawn call has returned.
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The caller's environment, with the added entries in place of any of the same name.
    std::vector<std::string> variables(environment);
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        // Comparing with the "=" included keeps similar names apart: an added "PATH=/x" replaces
        // PATH but leaves PATH_EXTRA alone.
        if (std::none_of(environment.begin(), environment.end(),
                         [&name](const std::string &added) { return added.rfind(name + "=", 0) == 0; }))
            variables.push_back(variable);
    }
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    pid_t pid = -1;
    int rc = prepare(actions, attributes);
    if (rc == 0)
        rc = ::posix_spawn(&pid, application.c_str(), actions.get(), attributes.get(), argv.data(),
                           envp.data());
    // The spawn functions return the error number instead of setting errno, so one check covers
    // both prepare and the launch; pid is meaningful only when rc is 0.
    if (rc != 0)
        return {nullptr, application + ": " + std::error_code(rc, std::generic_category()).message()};
    return {std::make_shared<SpawnedProcess>(pid, application, arguments), {}};
}
