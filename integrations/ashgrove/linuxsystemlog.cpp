#include "linuxsystemlog.h"

#include <syslog.h>

void LinuxSystemLog::write(const std::string &line) {
    // The line is data, never a format.
    ::syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}
