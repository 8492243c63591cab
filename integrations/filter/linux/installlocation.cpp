/*
 * Works out which program to start. The directory comes from the user's settings file if it gives
 * a usable one, otherwise from the prefix fixed at build time. The file is read anew on each
 * lookup, and a missing or malformed one simply leads to the fallback.
 */
#include "installlocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <cstring>

namespace filterplugin {

namespace {

constexpr const char *kSettingsFile = "Velmora/Velmora Lumicor Alpha.conf";
constexpr const char *kProgramName = "velmora-lumicor-alpha";

// Relative or empty variables are skipped; if neither gives an absolute path the result is empty,
// meaning no settings file.
std::string settingsPath() {
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/" + kSettingsFile;
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.config/" + kSettingsFile;
    return {};
}

} // namespace

bool getStringProperty(const char *key, char (&buffer)[256]) {
    const std::string path = settingsPath();
    if (path.empty())
        return false;
    try {
        boost::property_tree::ptree tree;
        boost::property_tree::ini_parser::read_ini(path, tree);
        // The dot separates section from key, so a key containing a dot would be looked up as a
        // deeper level.
        const auto value = tree.get_optional<std::string>(std::string("General.") + key);
        // Refused instead of cut short: 255 bytes fit with the terminator, 256 do not.
        if (!value || value->size() >= sizeof buffer)
            return false;
        std::memcpy(buffer, value->c_str(), value->size() + 1);
        return true;
    } catch (const boost::property_tree::ptree_error &) {
        return false; // no file, or one that is not a settings file
    }
}

std::string executablePath() {
    char dir[256] = {};
    if (getStringProperty("InstallDir", dir) && dir[0] == '/')
        return std::string(dir) + "/" + kProgramName;
    return std::string(VELMORA_INSTALL_PREFIX) + "/bin/" + kProgramName;
}

// stat follows symbolic links, so a link to a regular file passes. The type check is needed
// because directories can also carry execute permission.
bool isExecutableFile(const std::string &path) {
    struct stat st {};
    return path.size() > 1 && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace filterplugin
