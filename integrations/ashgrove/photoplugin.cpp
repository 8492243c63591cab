/*
 * Runs an editing task by launching an application on the task's files and watching the file
 * system until the expected outputs change. startEditingTask notes the outputs' state in an
 * OutputWatch, has spawnApp launch through a future and polls meanwhile. The two sides meet in
 * that future and in m_isRunning, which either may clear. Order matters: the state is noted before
 * the launch, and the launch is collected before the outcome is judged. The settings methods give
 * the host fixed answers.
 */
#include "photoplugin.h"

#include "failurereport.h"
#include "outputwatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <future>
#include <limits>

namespace {

constexpr std::array<const char *, 16> kFormatsWrittenInPlace{"bmp", "heic", "heif", "jpg", "jpeg", "j2k",
                                                              "jp2", "tif",  "tiff", "png", "tga",  "webp",
                                                              "ppm", "pgm",  "pbm",  "pnm"};
constexpr const char *kApplicationName = "Velmora Lumicor Alpha";

// Gives the extension without its dot, so "IMG.JPG" yields "jpg" and a name without an extension
// yields an empty string.
std::string lowerCaseExtension(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // Taking each character as unsigned char matters: tolower is undefined for negative values,
    // which bytes outside ASCII can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// Fixes each path against the current directory once, so the watch and the application are given
// the same names. A path that cannot be resolved is kept as it came.
std::vector<std::string> absolutePaths(const std::vector<std::string> &files) {
    std::vector<std::string> paths;
    for (const std::string &file : files) {
        std::error_code failed;
        const std::filesystem::path absolute = std::filesystem::absolute(file, failed);
        paths.push_back(failed ? file : absolute.string());
    }
    return paths;
}

// Keeps one output per input in the same order, which lets startEditingTask compare the count of
// rewritten outputs with the number of files.
std::vector<std::string> expectedOutputs(const std::vector<std::string> &files) {
    std::vector<std::string> outputs;
    std::transform(files.begin(), files.end(), std::back_inserter(outputs), &PhotoPlugin::expectedOutput);
    return outputs;
}

void report(COError *error, long code, std::string description) {
    if (error)
        *error = COError{code, std::move(description)};
}

} // namespace

PhotoPlugin::PhotoPlugin(Services services) : m_services(std::move(services)) {}

std::string PhotoPlugin::expectedOutput(const std::string &file) {
    const std::string extension = lowerCaseExtension(file);
    // On a case-sensitive file system "x.DNG" and "x.dng" are two files: a DNG is its own output.
    if (extension == "dng" || std::find(kFormatsWrittenInPlace.begin(), kFormatsWrittenInPlace.end(),
                                        extension) != kFormatsWrittenInPlace.end())
        return file;
    // For example "a/IMG.cr2" becomes "a/IMG.dng", in the same folder.
    return std::filesystem::path(file).replace_extension("dng").string();
}

// The file information is not consulted, so the action is offered whatever is selected.
std::vector<COPluginAction> PhotoPlugin::editingActionsWithFileInfo(const COFileInfo &, COError *) const {
    return {COPluginAction{"Process with Velmora Lumicor", "icon.icns", kActionIdentifier}};
}

std::vector<std::shared_ptr<COFileHandlingPluginTask>>
PhotoPlugin::tasksForAction(const COPluginAction &action, const std::vector<std::string> &files,
                            COError *) const {
    // All the files go into one task, so one launch opens them together.
    return {std::make_shared<COFileHandlingPluginTask>(action, files)};
}

COPluginActionImageResult PhotoPlugin::startEditingTask(const COFileHandlingPluginTask &task, COError *error,
                                                        const COProgressCallback &progress) {
    // Held until the task returns, because m_isRunning is shared: a second task running alongside
    // would end or prolong the first one's loop.
    const std::lock_guard<std::mutex> oneTask(m_oneTask);
    const std::vector<std::string> files = absolutePaths(task.files());
    // Taken before the launch, so that an application quick to write still counts.
    const OutputWatch watch(*m_services.files, expectedOutputs(files), m_services.clock->now());

    // Lives for the whole task: its entry must be in the environment at launch, and its text is
    // read after the loop.
    const FailureReport failures;
    std::vector<std::string> environment;
    if (const std::string entry = failures.environmentEntry(); !entry.empty())
        environment.push_back(entry);

    // Must come before the launch. spawnApp clears the flag on failure, and setting it afterwards
    // would undo that and leave the loop polling for an application that never started.
    m_isRunning.store(true);
    // With no thread to spare the launch is deferred, and runs below on this thread.
    std::future<Workspace::Launch> launching = std::async(std::launch::async | std::launch::deferred,
                                                          &PhotoPlugin::spawnApp, this, files, environment);
    Workspace::Launch launch;
    const auto takeLaunch = [&] {
        // A future can be read only once; get leaves it invalid, so further calls do nothing and
        // keep the launch already taken.
        if (launching.valid())
            launch = launching.get();
    };

    const COUInteger total = files.size();
    do {
        m_services.clock->sleepFor(kPollInterval);
        // A zero wait returns ready for a finished launch and deferred for one not yet begun. Both
        // differ from timeout, so a deferred launch runs here on the first pass.
        if (launching.valid() && launching.wait_for(std::chrono::seconds(0)) != std::future_status::timeout)
            takeLaunch();
        // Looked at before counting, so that what it wrote before it ended is counted.
        const bool ended = launch.application && launch.application->isTerminated();
        const COUInteger done = watch.countRewritten();
        if (progress)
            progress(task, done, total, kProgressText);
        // With no files, 0 == 0 ends the loop after its first pass.
        if (done == total || ended)
            m_isRunning.store(false);
    } while (m_isRunning.load() && !task.isCancelled());
    // The loop can end with the launch not yet taken, on a cancel or when spawnApp clears the flag
    // just before its future becomes ready. This waits for it and brings in the failure text.
    takeLaunch();
    // The user gave up on the task: nothing the application writes later may reach the host's files.
    if (task.isCancelled() && launch.application && !launch.application->isTerminated())
        launch.application->terminate();

    m_services.log->write("App closed. Checking for saved files");
    // Looks at the files again instead of reusing the last count, so outputs written since then
    // are included.
    COPluginActionImageResult result{watch.rewrittenOutputs()};
    // The order decides which error is reported. A missing application comes first, as later
    // branches use it; cancellation precedes the check for an abnormal end, which our own signal
    // may cause. With 3 files, a crash after 3 outputs reports nothing, a crash after 2 reports an
    // abnormal end, and a normal end after 2 returns those 2 without error.
    if (!launch.application)
        report(error, LaunchFailed,
               std::string(kApplicationName) + " could not be started: " + launch.failure);
    else if (task.isCancelled())
        return result; // ended by us, as the host asked
    else if (const std::string failed = failures.text(); !failed.empty())
        report(error, SavingFailed, std::string(kApplicationName) + " could not save: " + failed);
    else if (result.images.size() < total &&
             launch.application->termination() == RunningApplication::Termination::Abnormal)
        report(error, ApplicationEndedAbnormally, std::string(kApplicationName) + " ended unexpectedly");
    else if (result.images.empty() && total > 0)
        report(error, NothingWritten, std::string(kApplicationName) + " ended without writing anything");
    return result;
}

// Does not touch the host's error object: a failure travels back as text in the Launch, and
// startEditingTask turns it into the report.
Workspace::Launch PhotoPlugin::spawnApp(const std::vector<std::string> &files,
                                        const std::vector<std::string> &environment) {
    Workspace::Launch launch;
    if (const auto application = m_services.workspace->urlForApplication(kBundleIdentifier))
        launch = m_services.workspace->openFiles(files, *application, {kEditorArgument}, environment);
    else
        launch.failure = "it is not installed";
    if (launch.application) {
        m_services.log->write("Started app");
    } else {
        m_services.log->write("App failed to launch");
        // Lets the polling loop stop at its next check instead of waiting for outputs that will
        // not come.
        m_isRunning.store(false);
    }
    return launch;
}

std::optional<std::vector<COActionSetting>>
PhotoPlugin::settingsForAction(const COPluginAction &, const CODictionary &, COError *) const {
    return std::nullopt;
}

// settingsForAction offers no settings, so there is no value to react to here and nothing for
// validateSettings to reject.
bool PhotoPlugin::didUpdateValue(const COValue &, const COActionSetting &, const COPluginAction &,
                                 const CODictionary &, COSettingCallbackAction *, COError *) const {
    return false;
}

bool PhotoPlugin::validateSettings(const CODictionary &, const COPluginAction &, COError *) const {
    return true;
}

CODictionary PhotoPlugin::processingSettingsForAction(const COPluginAction &, COError *) const {
    // The single format chosen below, 7, is also among the supported ones listed here.
    return {{COSupportedFileFormatsKey, std::vector<COUInteger>{1, 2, 6, 7, 100}},
            {COProcessFileFormatKey, COUInteger{7}}};
}

COUInteger PhotoPlugin::processingSettingsVisibilityForAction(const COPluginAction &) const {
    return std::numeric_limits<COUInteger>::max();
}
