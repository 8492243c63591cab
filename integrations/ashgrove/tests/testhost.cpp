/*
 * Drives a plug-in through the host's sequence of calls: load the library, ask for the action,
 * make one task, start it on a second thread and collect what it reports. That thread alone fills
 * the result, the error and the progress, and the calling thread hands them back only after the
 * join. While the task runs, a done flag under a mutex tells the caller whether there is still
 * something to cancel.
 */
#include "testhost.h"

#include "coeditingplugin.h"
#include "cofilehandling.h"

#include <condition_variable>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

std::string TestHost::makeFile(const std::string &dir, const std::string &name) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << "picture of " << name << '\n';
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

TestHost::LoadedPlugin TestHost::loadPlugin(const std::string &library, std::string *failure) {
    // A LoadedPlugin's deleter is a function pointer, so even an empty one has to be given a
    // function.
    const auto none = [](COPluginBase *) {};
    // Never unloaded: a plug-in library stays loaded for the life of the host.
    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *failure = dlerror();
        return LoadedPlugin(nullptr, none);
    }
    const auto create = reinterpret_cast<COPluginBase *(*)()>(dlsym(handle, "COPluginCreate"));
    const auto destroy = reinterpret_cast<void (*)(COPluginBase *)>(dlsym(handle, "COPluginDestroy"));
    if (!create || !destroy) {
        *failure = library + " lacks the plug-in entry points";
        return LoadedPlugin(nullptr, none);
    }
    LoadedPlugin plugin(create(), destroy);
    if (!plugin)
        *failure = library + " made no plug-in";
    return plugin;
}

TestHost::Outcome TestHost::run(const std::vector<std::string> &files,
                                std::optional<std::chrono::milliseconds> cancelAfter) {
    auto &editing = dynamic_cast<COEditingPlugin &>(m_plugin);
    const auto &handling = dynamic_cast<const COFileHandling &>(m_plugin);
    const std::vector<COPluginAction> actions =
        editing.editingActionsWithFileInfo(COFileInfo{files}, nullptr);
    if (actions.size() != 1)
        throw std::runtime_error("the plug-in offers no single action");
    const auto tasks = handling.tasksForAction(actions.front(), files, nullptr);
    if (tasks.size() != 1)
        throw std::runtime_error("the plug-in makes no single task");
    COFileHandlingPluginTask &task = *tasks.front();

    Outcome outcome;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread hostThread([&] {
        COError error;
        // The code -1 marks the error as untouched: the outcome gets an error only when the
        // plug-in has changed the code.
        error.code = -1;
        outcome.result = editing.startEditingTask(
            task, &error,
            [&](const COFileHandlingPluginTask &, COUInteger count, COUInteger total,
                const std::string &text) {
                outcome.progress.push_back({count, total, text, std::chrono::steady_clock::now()});
            });
        if (error.code != -1)
            outcome.error = error;
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_one();
    });
    if (cancelAfter) {
        std::unique_lock<std::mutex> lock(mutex);
        // False means that the time ran out with done still unset. The predicate also covers a
        // task that ended before this wait began, whose notification nobody heard.
        if (!ended.wait_for(lock, *cancelAfter, [&] { return done; })) {
            outcome.cancelled = true;
            task.cancel();
        }
    }
    // Needed after a cancel too: the thread works on the task, outcome and mutex of this call
    // until startEditingTask returns.
    hostThread.join();
    return outcome;
}
