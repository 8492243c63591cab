#pragma once

#include <string>

namespace filterplugin {

/// Reads a text setting of the application's settings file ($XDG_CONFIG_HOME, else
/// ~/.config, then "Velmora/Velmora Lumicor Alpha.conf", section [General]) into a
/// 256-byte buffer; true when it exists and fits with its terminator.
bool getStringProperty(const char *key, char (&buffer)[256]);

/// The application's executable: the "InstallDir" setting followed by "/" and the
/// program's name when the setting is an absolute path, else the install prefix's.
std::string executablePath();

/// True for a regular file this process may execute; nothing else is ever started.
bool isExecutableFile(const std::string &path);

} // namespace filterplugin
