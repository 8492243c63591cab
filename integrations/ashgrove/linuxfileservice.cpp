/*
 * Fills a FileStatus from a single stat call, which follows symbolic links, so a link shows its
 * target's values; a failed call gives the default, non-existing status.
 */
#include "linuxfileservice.h"

#include <sys/stat.h>

FileStatus LinuxFileService::status(const std::string &path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    FileStatus status;
    status.exists = true;
    status.isDirectory = S_ISDIR(st.st_mode);
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.size = st.st_size;
    status.modified =
        WallTime(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    return status;
}
