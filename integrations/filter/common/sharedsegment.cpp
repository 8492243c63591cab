/*
 * Creates or opens a file and maps it read-write, so that two processes can share its bytes. Both
 * factories first work on a plain descriptor, to size the file or to check it, and then construct
 * the object, which opens the path again for its mapping. The descriptor closes at scope end and
 * the mapping stays. Failures leave as ChannelError, with mapping exceptions translated in the
 * factories.
 */
#include "sharedsegment.h"

#include "channelerror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/interprocess/exceptions.hpp>

#include <cerrno>
#include <cstring>
#include <limits>

namespace filterchannel {

namespace bip = boost::interprocess;

namespace {

std::string failure(const std::string &path, int error) {
    return path + ": " + std::strerror(error);
}

/// Closes a descriptor when the scope ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The region is built from m_file, so m_file must stay declared before it. If either throws, the
// destructor does not run and the file is not removed here.
SharedSegment::SharedSegment(const std::string &path, bool owner) :
    m_path(path), m_owner(owner), m_file(path.c_str(), bip::read_write), m_region(m_file, bip::read_write) {}

SharedSegment::SharedSegment(SharedSegment &&other) noexcept :
    m_path(std::move(other.m_path)), m_owner(other.m_owner), m_file(std::move(other.m_file)),
    m_region(std::move(other.m_region)) {
    // Otherwise the moved-from object's destructor would unlink the file the new object still
    // owns.
    other.m_owner = false;
}

SharedSegment::~SharedSegment() {
    if (m_owner)
        ::unlink(m_path.c_str());
}

SharedSegment SharedSegment::create(const std::string &path, std::uint64_t size) {
    if (size == 0 || size > std::uint64_t(std::numeric_limits<off_t>::max()))
        throw ChannelError(failure(path, EINVAL));
    // A missing file is the normal case; any other failure ends the call.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw ChannelError(failure(path, errno));
    // O_EXCL makes the call fail if the name has reappeared since the unlink, so an existing file
    // is never adopted.
    const Descriptor file{::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0)
        throw ChannelError(failure(path, errno));
    // Removes the half-made file when anything below fails.
    struct Remover {
        const std::string &path;
        bool armed = true;
        ~Remover() {
            if (armed)
                ::unlink(path.c_str());
        }
    } remover{path};
    // The umask can clear bits of the mode given to open; this sets exactly 0600.
    if (::fchmod(file.fd, 0600) != 0)
        throw ChannelError(failure(path, errno));
    // Reserved, not just sized: a sparse file on a full file system would kill the process
    // with a bus error on the first write into the mapping.
    const int error = ::posix_fallocate(file.fd, 0, off_t(size));
    if (error != 0)
        throw ChannelError(failure(path, error), 0, error);
    try {
        SharedSegment segment(path, true);
        // From here the segment's own destructor removes the file.
        remover.armed = false;
        return segment;
    } catch (const bip::interprocess_exception &e) {
        throw ChannelError(path + ": " + e.what());
    }
}

SharedSegment SharedSegment::open(const std::string &path) {
    const Descriptor file{::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0)
        throw ChannelError(failure(path, errno), kOpenFailed);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        throw ChannelError(failure(path, errno), kOpenFailed);
    // Any group or other permission bit is refused: 0640 & 0077 leaves 0040, while 0600 leaves 0.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0)
        throw ChannelError(path + ": not a private segment of this user", kOpenFailed);
    try {
        return SharedSegment(path, false);
    } catch (const bip::interprocess_exception &e) {
        throw ChannelError(path + ": " + e.what(), kOpenFailed);
    }
}

} // namespace filterchannel
