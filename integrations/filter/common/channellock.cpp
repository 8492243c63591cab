#include "channellock.h"

#include "channeldirectory.h"
#include "channelerror.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace filterchannel {

namespace {
constexpr const char *kLockName = "__velmoraLumicor.lock";
}

ChannelLock::ChannelLock() {
    const std::string path = ChannelDirectory::file(kLockName);
    // The lock file stays: removing it would let a later run lock a new file while an
    // earlier one still holds the old one.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw ChannelError(path + ": " + std::strerror(errno));
    m_acquired = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

ChannelLock::~ChannelLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

} // namespace filterchannel
