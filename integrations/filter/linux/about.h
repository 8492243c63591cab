#pragma once

#include "hostsuites.h"

namespace filterplugin {

constexpr const char *kHostMakerAddress = "https://www.velmora.com/hosts";
constexpr const char *kPluginMakerAddress = "https://www.velmora.com/lumicor-alpha";

/// The about box; a page opens through the host's file-list suite. Returns 0, or 1 when a
/// page was asked for and the suite is missing.
std::int16_t DoAbout(SPBasicSuite *basic);

} // namespace filterplugin
