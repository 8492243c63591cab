#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

/// Classes of the host framework stay visible when a plug-in hides its own symbols, so the
/// host and the plug-in agree on their type identity.
#define CO_EXPORT __attribute__((visibility("default")))

class COFileHandlingPluginTask;

/// The framework's unsigned integer (bit masks, file-format codes).
using COUInteger = std::uint64_t;

/// A value in a settings or processing dictionary: a flag, a number, a text or a list of numbers.
using COValue = std::variant<bool, COUInteger, std::string, std::vector<COUInteger>>;

/// A dictionary of settings keyed by name.
using CODictionary = std::map<std::string, COValue>;

/// What the host knows of the files the user selected when it asks for editing actions.
struct COFileInfo {
    std::vector<std::string> filePaths;
};

/// One setting a plug-in shows for an action.
struct COActionSetting {
    std::string identifier;
    COValue value;
};

/// What the host does after a plug-in has seen a changed setting.
enum class COSettingCallbackAction { None, ReloadSettings };

/// Progress of an editing task: the task, the outputs done, the number of files and a text.
/// Called on the thread that runs the task.
using COProgressCallback = std::function<void(const COFileHandlingPluginTask &task, COUInteger done,
                                              COUInteger total, const std::string &text)>;

/// Keys of the processing settings: the file formats the plug-in accepts (a list of format
/// codes) and the format the host renders the files to before the task (one code).
inline const std::string COSupportedFileFormatsKey = "COSupportedFileFormatsKey";
inline const std::string COProcessFileFormatKey = "COProcessFileFormatKey";
