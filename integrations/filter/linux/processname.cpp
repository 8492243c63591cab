/*
 * Takes the last component of the /proc/self/exe link target as the host's name.
 */
#include "processname.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace filterplugin {

bool getProcessName(char *buffer, std::size_t size) {
    char path[4096];
    // readlink adds no terminator; one byte is held back for it.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0 || size == 0)
        return false;
    path[length] = '\0';
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    std::memset(buffer, 0, size);
    std::strncpy(buffer, name, size - 1);
    return true;
}

} // namespace filterplugin
