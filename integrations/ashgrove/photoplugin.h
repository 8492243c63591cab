#pragma once

#include "clock.h"
#include "coactionsettings.h"
#include "coeditingplugin.h"
#include "cofilehandling.h"
#include "copluginbase.h"
#include "covariantprocessing.h"
#include "fileservice.h"
#include "systemlog.h"
#include "workspace.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// The host's editing plug-in: one action that opens the selected files in Velmora Lumicor
/// Alpha and hands the saved results back. No pixels pass through it; it watches the files.
///
/// The host may call it from any thread. An editing task runs on the thread that calls
/// startEditingTask and blocks it until the task ends; tasks run one at a time.
class PhotoPlugin : public COPluginBase,
                    public COEditingPlugin,
                    public COFileHandling,
                    public COVariantProcessing,
                    public COActionSettings {
public:
    struct Services {
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<const FileService> files;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<SystemLog> log;
    };

    /// Codes of the errors an editing task reports.
    enum ErrorCode : long {
        LaunchFailed = 1,
        ApplicationEndedAbnormally = 2,
        NothingWritten = 3,
        SavingFailed = 4,
    };

    static constexpr const char *kBundleIdentifier = "com.velmora.VelmoraLumicor";
    static constexpr const char *kActionIdentifier = "processWithLumicor";
    /// Tells the application which host it serves; the application drops the quotes.
    static constexpr const char *kEditorArgument = "--editor=\"Capture One\"";
    static constexpr const char *kProgressText = "Processing with Velmora Lumicor";
    static constexpr std::chrono::milliseconds kPollInterval{100};

    explicit PhotoPlugin(Services services);

    /// The file the application saves for an input: the input itself for the formats it
    /// writes in place (and DNG), else the same path with the extension "dng".
    static std::string expectedOutput(const std::string &file);

    std::vector<COPluginAction> editingActionsWithFileInfo(const COFileInfo &fileInfo,
                                                           COError *error) const override;
    std::vector<std::shared_ptr<COFileHandlingPluginTask>>
    tasksForAction(const COPluginAction &action, const std::vector<std::string> &files,
                   COError *error) const override;
    /// Opens the task's files in the application and polls every 0.1 s for its outputs,
    /// reporting the count, until every output has been written since the start, the host
    /// cancels, the application cannot be started or the application ends. The result holds
    /// only the outputs written since the start. A failed start, an application that ends
    /// abnormally before writing everything, one that could not save a result (with its
    /// reason) or one that ends without writing anything, is reported through error. A cancelled task ends
    /// the application it started.
    COPluginActionImageResult startEditingTask(const COFileHandlingPluginTask &task, COError *error,
                                               const COProgressCallback &progress) override;
    /// Starts the application with the files (called on a background thread), adding the
    /// NAME=value entries of environment to its environment.
    Workspace::Launch spawnApp(const std::vector<std::string> &files,
                               const std::vector<std::string> &environment);

    std::optional<std::vector<COActionSetting>> settingsForAction(const COPluginAction &action,
                                                                  const CODictionary &settings,
                                                                  COError *error) const override;
    bool didUpdateValue(const COValue &value, const COActionSetting &setting, const COPluginAction &action,
                        const CODictionary &settings, COSettingCallbackAction *callbackAction,
                        COError *error) const override;
    bool validateSettings(const CODictionary &settings, const COPluginAction &action,
                          COError *error) const override;
    CODictionary processingSettingsForAction(const COPluginAction &action, COError *error) const override;
    COUInteger processingSettingsVisibilityForAction(const COPluginAction &action) const override;

private:
    const Services m_services;
    /// True while the application is expected to be producing results; cleared by the
    /// polling thread when done and by the launching thread when the launch fails.
    std::atomic<bool> m_isRunning{false};
    std::mutex m_oneTask;
};
