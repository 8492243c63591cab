#pragma once

#include <string>

/// An action a plug-in offers in the host's menus.
struct COPluginAction {
    std::string displayName;
    /// Name under which the host looks the action's image up in the plug-in's resources.
    std::string imageName;
    std::string identifier;
};
