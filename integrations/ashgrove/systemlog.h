#pragma once

#include <string>

/// Where the plug-in's diagnostics go: it runs inside the host, so it writes to the system
/// log rather than to a file of its own. Safe to use from any thread.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(const std::string &line) = 0;
};
