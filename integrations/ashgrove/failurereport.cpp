/*
 * Creates an empty temporary file, offers its path as an environment entry, reads back the lines
 * written there and deletes it at the end; an empty path marks a failed creation throughout.
 */
#include "failurereport.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

FailureReport::FailureReport() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/velmora-report-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // mkstemp makes it with mode 0600: private to this user.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return;
    ::close(fd);
    // mkstemp has replaced the X's in the buffer, so this is the real name.
    m_path = path.data();
}

FailureReport::~FailureReport() {
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

std::string FailureReport::environmentEntry() const {
    return m_path.empty() ? std::string() : std::string(kVariable) + "=" + m_path;
}

std::string FailureReport::text() const {
    std::ifstream in(m_path);
    std::string joined;
    for (std::string line; std::getline(in, line);) {
        // Blank lines are dropped: "a", "", "b" give "a; b".
        if (line.empty())
            continue;
        joined += (joined.empty() ? "" : "; ") + line;
    }
    return joined;
}
