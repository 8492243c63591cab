#pragma once

#include "deviceinfo.h"

#include <string>
#include <vector>

/// How the system information is read on Linux, one function per source so that each can
/// be given a sample of its input.
namespace aiutils::probe {

struct Cpu {
    std::string name;
    int threads = 0;
    bool avx = false;
    bool avx2 = false;
    bool vnni = false;
};

struct Memory {
    double totalGB = 0;
    double usedGB = 0;
};

/// VERSION_ID of an os-release text ("12" -> 12, "22.04" -> 22.04); 0 when absent.
float osVersion(const std::string &osRelease);
/// Model name, logical processor count and instruction-set flags of a /proc/cpuinfo text.
Cpu cpu(const std::string &cpuinfo);
/// Total and used (total minus available) memory of a /proc/meminfo text, in GB.
Memory memory(const std::string &meminfo);
/// The compute-capable GPUs under a /sys/class/drm directory, by card number. Display-only
/// adapters (virtual, firmware frame buffers, server management chips) are not listed.
std::vector<DeviceInfo> drmDevices(const std::string &drmDir);

} // namespace aiutils::probe
