#pragma once

#include "coerror.h"
#include "copluginactionimageresult.h"
#include "copluginbase.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Plays the host: makes image files, asks the plug-in for its action and a task, runs the
/// task on a thread of its own as the host does, records every progress call and can
/// cancel the task after a while. Use from one thread.
class TestHost {
public:
    struct Progress {
        std::uint64_t done = 0;
        std::uint64_t total = 0;
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    struct Outcome {
        COPluginActionImageResult result;
        std::optional<COError> error;
        std::vector<Progress> progress;
        /// The host cancelled before the task ended by itself.
        bool cancelled = false;
    };

    using LoadedPlugin = std::unique_ptr<COPluginBase, void (*)(COPluginBase *)>;

    explicit TestHost(COPluginBase &plugin) : m_plugin(plugin) {}

    /// Loads a plug-in library as the host does and creates its principal instance; null
    /// with the reason in failure when that fails.
    static LoadedPlugin loadPlugin(const std::string &library, std::string *failure);

    /// Writes a small file named name into dir and returns its path.
    static std::string makeFile(const std::string &dir, const std::string &name);

    /// Runs the plug-in's one action on the files; cancels after cancelAfter when given and
    /// the task is still running then.
    Outcome run(const std::vector<std::string> &files,
                std::optional<std::chrono::milliseconds> cancelAfter = std::nullopt);

private:
    COPluginBase &m_plugin;
};
