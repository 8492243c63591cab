#pragma once

#include "systemlog.h"

/// Writes through syslog(3) with the host's own identity, at the notice level.
class LinuxSystemLog : public SystemLog {
public:
    void write(const std::string &line) override;
};
