#pragma once

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include <cstdint>
#include <string>

namespace filterchannel {

/// One shared file of the channel, mapped read-write into this process. The process that
/// creates it removes it again when the object goes; one that opens it leaves it.
class SharedSegment {
public:
    /// Creates the file anew (an earlier file of that name is removed first) with mode 0600
    /// and size bytes of zeros, reserving the space so that writing it cannot fail later.
    static SharedSegment create(const std::string &path, std::uint64_t size);
    /// Opens an existing file of this user (a regular file nobody else may read).
    static SharedSegment open(const std::string &path);

    SharedSegment(SharedSegment &&other) noexcept;
    SharedSegment &operator=(SharedSegment &&) = delete;
    ~SharedSegment();

    void *address() const { return m_region.get_address(); }
    std::uint64_t size() const { return m_region.get_size(); }

private:
    SharedSegment(const std::string &path, bool owner);

    std::string m_path;
    bool m_owner;
    boost::interprocess::file_mapping m_file;
    boost::interprocess::mapped_region m_region;
};

} // namespace filterchannel
