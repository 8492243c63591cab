#pragma once

#include <string>

namespace aiutils {

/// One compute device the engine can run on. A plain value, copied member by member.
struct DeviceInfo {
    std::string name;
    std::string serial;
    float vramTotalGB = 0.f;
    float vramUsedGB = 0.f;
    int index = 0;
    int cores = 0;
    bool legacy = false;
    int cudaId = -1;
    int capability = 0;
    int dataType = 0;
    float clockGHz = 0.f;
    bool integrated = false;
};

} // namespace aiutils
