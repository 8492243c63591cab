#pragma once

#include "aielog.h"
#include "deviceinfo.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

namespace aiutils {

/// The machine as the engine sees it: operating system, processor, memory, machine id and
/// the compute devices. One instance serves the whole process (`__pSystemInfo`); it is made
/// on first request and never deleted. Creating it and refreshing its device list take the
/// process-wide lock(), so any thread may ask.
class SystemInfo {
public:
    /// The process-wide instance, shared with the engine.
    static SystemInfo *__pSystemInfo;

    /// The process-wide lock that guards the instance pointer and the device list.
    static std::recursive_mutex &lock() {
        static std::recursive_mutex mutex;
        return mutex;
    }

    /// The process-wide instance, created (with flag true) on the first call.
    static SystemInfo *instance() {
        std::lock_guard<std::recursive_mutex> guard(lock());
        if (!__pSystemInfo)
            __pSystemInfo = new SystemInfo(true);
        return __pSystemInfo;
    }

    explicit SystemInfo(bool flag) : m_flag(flag) {
        loadSystemFeatures();
        logSystemInfo();
    }
    virtual ~SystemInfo() = default;
    SystemInfo(const SystemInfo &) = delete;
    SystemInfo &operator=(const SystemInfo &) = delete;

    /// Reads operating system, processor, memory and machine id.
    void loadSystemFeatures();
    /// Looks up the compute devices, in a stable order.
    std::vector<DeviceInfo> fetchGPUInfo();

    /// The device list, fetched when refresh asks for it or while it is empty; a copy.
    std::vector<DeviceInfo> getGPUList(bool refresh) {
        std::lock_guard<std::recursive_mutex> guard(lock());
        if (refresh || m_devices.empty()) {
            aieLog(0, "Fetching GPU list %d %d", int(m_devices.size()), refresh ? 1 : 0);
            m_devices = fetchGPUInfo();
            aieLog(0, "Just fetched GPU list %d", int(m_devices.size()));
        }
        return m_devices;
    }

    bool isApple() const {
        std::string upper = m_cpuName;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return upper.find("APPLE") != std::string::npos;
    }

    double ramTotalGB() const { return m_ramTotalGB; }
    double ramUsedGB() const { return m_ramUsedGB; }
    float osVersion() const { return m_osVersion; }
    bool hasAVX() const { return m_avx; }
    bool hasAVX2() const { return m_avx2; }
    bool isWindows() const { return m_windows; }
    bool hasVNNI() const { return m_vnni; }
    int cpuThreads() const { return m_cpuThreads; }
    const std::string &cpuName() const { return m_cpuName; }
    bool flag() const { return m_flag; }
    const std::string &machineId() const { return m_machineId; }

private:
    void logSystemInfo() {
        aieLog(1, "=== System Information ===");
        aieLog(1, "OS %s Version %f", m_windows ? "Windows" : "Linux", double(m_osVersion));
        aieLog(1, "CPU %s Threads %d AVX %d AVX2 %d VNNI %d", m_cpuName.c_str(), m_cpuThreads, m_avx ? 1 : 0,
               m_avx2 ? 1 : 0, m_vnni ? 1 : 0);
        aieLog(1, "Is Apple Processor %d", isApple() ? 1 : 0);
        aieLog(1, "RAM %f GB Total / %f GB Used", m_ramTotalGB, m_ramUsedGB);
        aieLog(1, "Machine Id: %s", m_machineId.c_str());
        const std::vector<DeviceInfo> devices = getGPUList(false);
        aieLog(1, "Device count: %d", int(devices.size()));
        for (const DeviceInfo &d : devices) {
            aieLog(1, "- Index %d Name %s Cores %d", d.index, d.name.c_str(), d.cores);
            aieLog(1, "  VRAM %f GB Total / %f GB Used DataType %d", double(d.vramTotalGB),
                   double(d.vramUsedGB), d.dataType);
            aieLog(1, "  Serial %s Legacy %d CudaId %d Capability %d", d.serial.c_str(), d.legacy ? 1 : 0,
                   d.cudaId, d.capability);
        }
        aieLog(1, "==========================");
    }

    std::vector<DeviceInfo> m_devices;
    double m_ramTotalGB = 0;
    double m_ramUsedGB = 0;
    float m_osVersion = 0;
    bool m_avx = false;
    bool m_avx2 = false;
    bool m_windows = false;
    bool m_vnni = false;
    int m_cpuThreads = 0;
    std::string m_cpuName;
    bool m_flag = false;
    std::string m_machineId;
};

} // namespace aiutils
