/*
 * Gives an image encoder positioned reads and writes on one file descriptor and keeps the first
 * error for the caller to ask about afterwards. The sequential calls go through the positioned
 * ones and advance m_pos by the bytes actually moved.
 */
#include "checkedfileproxy.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CheckedFileProxy::CheckedFileProxy(const QString &path) :
    IOProxy(QFile::encodeName(path).toStdString(), Write) {
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        record(errno);
        // Makes opened() return false.
        m_mode = Closed;
    }
}

// An error found by this close can no longer be asked for, so a caller who needs it calls close()
// first and then failure().
CheckedFileProxy::~CheckedFileProxy() {
    close();
}

void CheckedFileProxy::record(int error) {
    if (m_errno == 0)
        m_errno = error;
}

QString CheckedFileProxy::failureText() const {
    return QString::fromLocal8Bit(std::strerror(m_errno));
}

void CheckedFileProxy::close() {
    if (m_fd < 0)
        return;
    // Some file systems report a full disk only when the file is closed.
    if (::close(m_fd) != 0)
        record(errno);
    // Reset even when closing failed, so a second close() cannot hit a descriptor number that has
    // since been reused.
    m_fd = -1;
    m_mode = Closed;
}

bool CheckedFileProxy::seek(int64_t offset) {
    if (offset < 0)
        return false;
    m_pos = offset;
    return true;
}

size_t CheckedFileProxy::read(void *buf, size_t size) {
    const size_t n = pread(buf, size, m_pos);
    m_pos += int64_t(n);
    return n;
}

size_t CheckedFileProxy::write(const void *buf, size_t size) {
    const size_t n = pwrite(buf, size, m_pos);
    m_pos += int64_t(n);
    return n;
}

size_t CheckedFileProxy::pread(void *buf, size_t size, int64_t offset) {
    size_t done = 0;
    while (m_fd >= 0 && done < size) {
        const ssize_t n =
            ::pread(m_fd, static_cast<char *>(buf) + done, size - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means end of file; the caller sees a short count.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

size_t CheckedFileProxy::pwrite(const void *buf, size_t size, int64_t offset) {
    size_t done = 0;
    while (m_fd >= 0 && done < size) {
        const ssize_t n =
            ::pwrite(m_fd, static_cast<const char *>(buf) + done, size - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is recorded as a full disk.
            record(n < 0 ? errno : ENOSPC);
            break;
        }
        done += size_t(n);
    }
    return done;
}

size_t CheckedFileProxy::size() const {
    struct stat info {};
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? size_t(info.st_size) : 0;
}
