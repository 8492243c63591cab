#pragma once

#include <OpenImageIO/filesystem.h>

#include <QString>

/// A file that an image encoder writes through, remembering the first failed write or close:
/// encoders that buffer their output or ignore the result of closing would otherwise report a
/// full disk as a file written. Writes go straight to the file descriptor; one thread at a
/// time.
class CheckedFileProxy : public OIIO::Filesystem::IOProxy {
public:
    /// Creates or truncates path for writing; opened() tells whether that worked.
    explicit CheckedFileProxy(const QString &path);
    ~CheckedFileProxy() override;
    CheckedFileProxy(const CheckedFileProxy &) = delete;
    CheckedFileProxy &operator=(const CheckedFileProxy &) = delete;

    const char *proxytype() const override { return "checkedfile"; }
    void close() override;
    bool seek(int64_t offset) override;
    size_t read(void *buf, size_t size) override;
    size_t write(const void *buf, size_t size) override;
    size_t pread(void *buf, size_t size, int64_t offset) override;
    size_t pwrite(const void *buf, size_t size, int64_t offset) override;
    size_t size() const override;

    /// The system's error number of the first failed open, write or close; 0: none.
    int failure() const { return m_errno; }
    /// The system's text for failure(), such as "No space left on device".
    QString failureText() const;

private:
    void record(int error);

    int m_fd = -1;
    int m_errno = 0;
};
