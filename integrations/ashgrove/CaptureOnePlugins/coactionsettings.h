#pragma once

#include "coerror.h"
#include "copluginaction.h"
#include "cotypes.h"

#include <optional>
#include <vector>

/// A plug-in with settings of its own for an action.
class CO_EXPORT COActionSettings {
public:
    virtual ~COActionSettings() = default;
    /// The settings to show, or none when the action has no settings.
    virtual std::optional<std::vector<COActionSetting>>
    settingsForAction(const COPluginAction &action, const CODictionary &settings, COError *error) const = 0;
    /// True when the plug-in changed something in answer to the new value.
    virtual bool didUpdateValue(const COValue &value, const COActionSetting &setting,
                                const COPluginAction &action, const CODictionary &settings,
                                COSettingCallbackAction *callbackAction, COError *error) const = 0;
    virtual bool validateSettings(const CODictionary &settings, const COPluginAction &action,
                                  COError *error) const = 0;
};
