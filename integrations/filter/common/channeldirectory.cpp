/*
 * Checks anew on each call that the runtime directory is an absolute path to a private directory
 * of the effective user, before any file path is built on it.
 */
#include "channeldirectory.h"

#include "channelerror.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace filterchannel {

std::string ChannelDirectory::path() {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/')
        throw ChannelError("XDG_RUNTIME_DIR is not set to an absolute path");
    struct stat st {};
    // lstat does not follow a final symbolic link, so a link to a directory is refused.
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        throw ChannelError(std::string("not a directory: ") + dir);
    // Any group or other bit fails: 0700 passes, 0750 does not.
    if (st.st_uid != geteuid() || (st.st_mode & 0077) != 0)
        throw ChannelError(std::string("runtime directory is not private to this user: ") + dir);
    return dir;
}

std::string ChannelDirectory::file(const std::string &name) {
    return path() + "/" + name;
}

} // namespace filterchannel
