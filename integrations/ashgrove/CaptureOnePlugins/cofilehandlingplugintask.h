#pragma once

#include "copluginaction.h"
#include "cotypes.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

/// One run of an action on a set of files. The host cancels it from any thread while a
/// plug-in runs it on another, so the cancel flag is atomic; the rest never changes.
class CO_EXPORT COFileHandlingPluginTask {
public:
    COFileHandlingPluginTask(COPluginAction action, std::vector<std::string> files) :
        m_action(std::move(action)), m_files(std::move(files)) {}
    COFileHandlingPluginTask(const COFileHandlingPluginTask &) = delete;
    COFileHandlingPluginTask &operator=(const COFileHandlingPluginTask &) = delete;

    const COPluginAction &action() const { return m_action; }
    const std::vector<std::string> &files() const { return m_files; }

    bool isCancelled() const { return m_cancelled.load(); }
    void cancel() { m_cancelled.store(true); }

private:
    const COPluginAction m_action;
    const std::vector<std::string> m_files;
    std::atomic<bool> m_cancelled{false};
};
