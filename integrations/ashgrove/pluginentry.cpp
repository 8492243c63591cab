// The library's entry points: the host creates the plug-in here, wired to the system.

#include "linuxfileservice.h"
#include "linuxsystemlog.h"
#include "linuxworkspace.h"
#include "photoplugin.h"
#include "systemclock.h"

#include <dlfcn.h>
#include <filesystem>

namespace {

constexpr const char *kProgramName = "velmora-lumicor-alpha";

/// The program installed with the plug-in: the library sits in lib/, the program in bin/.
std::string installedProgram() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&COPluginCreate), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code failed;
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, failed);
    if (failed)
        return {};
    return (library.parent_path().parent_path() / "bin" / kProgramName).string();
}

} // namespace

COPluginBase *COPluginCreate() {
    // Nothing raised may leave into the host.
    try {
        PhotoPlugin::Services services{
            std::make_shared<LinuxWorkspace>(
                LinuxWorkspace::defaultSettingsFile(),
                std::map<std::string, std::string>{{PhotoPlugin::kBundleIdentifier, installedProgram()}}),
            std::make_shared<LinuxFileService>(), std::make_shared<SystemClock>(),
            std::make_shared<LinuxSystemLog>()};
        return std::make_unique<PhotoPlugin>(std::move(services)).release();
    } catch (...) {
        return nullptr;
    }
}

void COPluginDestroy(COPluginBase *plugin) {
    std::unique_ptr<COPluginBase> owned(plugin);
}
