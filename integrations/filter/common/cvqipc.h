#pragma once

#include "channeldirectory.h"
#include "channelerror.h"
#include "ipcrecords.h"
#include "sharedsegment.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace filterchannel {

/// One named data segment of count elements of T, followed by a trailer of sixteen 0x08
/// bytes, and its companion segment (the name + "Info") holding a SegmentInfo.
///
/// A count above 0 creates the pair (removing earlier files of those names); such an object
/// removes both files again when it goes. A count of 0 opens an existing pair, takes the
/// count from its SegmentInfo and checks both sizes and the trailer; it leaves the files.
/// Every failure throws ChannelError. Not for use from two threads at once.
template <typename T> class CVQIPC {
public:
    CVQIPC(const char *name, std::uint64_t count) :
        m_name(name), m_infoName(std::string(name) + kInfoSuffix) {
        if (count > 0)
            createSharedMem(count);
        else
            openSharedMem();
    }
    CVQIPC(const CVQIPC &) = delete;
    CVQIPC &operator=(const CVQIPC &) = delete;

    const char *name() const { return m_name; }
    std::uint64_t count() const { return m_count; }
    T *elements() const { return m_elements; }
    SegmentInfo *info() const { return m_info; }

    /// The data segment's size for count elements, or 0 when it does not fit a file offset.
    static std::uint64_t dataSize(std::uint64_t count) {
        constexpr std::uint64_t kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max()) - kTrailerSize;
        if (count > kMax / sizeof(T))
            return 0;
        return count * sizeof(T) + kTrailerSize;
    }

    bool trailerIntact() const {
        const auto *trailer = reinterpret_cast<const unsigned char *>(m_elements + m_count);
        for (std::size_t i = 0; i < kTrailerSize; ++i) {
            if (trailer[i] != kTrailerByte)
                return false;
        }
        return true;
    }

    /// Takes the segment's mutex, waiting at most timeout: a peer that died holding it
    /// must not stall this process for ever.
    bool lockFor(std::chrono::milliseconds timeout) const {
        const auto until = boost::posix_time::microsec_clock::universal_time() +
                           boost::posix_time::milliseconds(timeout.count());
        return m_info->mutex.timed_lock(until);
    }
    void unlock() const { m_info->mutex.unlock(); }

private:
    void createSharedMem(std::uint64_t count) {
        const std::uint64_t size = dataSize(count);
        if (size == 0)
            throw ChannelError(std::string(m_name) + ": " + std::strerror(EINVAL));
        m_infoSegment.emplace(SharedSegment::create(ChannelDirectory::file(m_infoName), sizeof(SegmentInfo)));
        m_dataSegment.emplace(SharedSegment::create(ChannelDirectory::file(m_name), size));
        m_count = count;
        m_elements = static_cast<T *>(m_dataSegment->address());
        std::memset(reinterpret_cast<unsigned char *>(m_elements + count), kTrailerByte, kTrailerSize);
        m_info = new (m_infoSegment->address()) SegmentInfo;
        m_info->count = count;
    }

    void openSharedMem() {
        m_infoSegment.emplace(SharedSegment::open(ChannelDirectory::file(m_infoName)));
        m_dataSegment.emplace(SharedSegment::open(ChannelDirectory::file(m_name)));
        if (m_infoSegment->size() != sizeof(SegmentInfo))
            throw ChannelError(m_infoName + ": wrong size", kOpenFailed);
        m_info = static_cast<SegmentInfo *>(m_infoSegment->address());
        m_count = m_info->count;
        if (m_count == 0 || m_dataSegment->size() != dataSize(m_count))
            throw ChannelError(std::string(m_name) + ": size does not match its count", kOpenFailed);
        m_elements = static_cast<T *>(m_dataSegment->address());
        if (!trailerIntact())
            throw ChannelError(std::string(m_name) + ": damaged trailer", kOpenFailed);
    }

    const char *m_name;
    std::string m_infoName;
    std::uint64_t m_count = 0;
    T *m_elements = nullptr;
    SegmentInfo *m_info = nullptr;
    // Declared so that the data segment goes first and its Info companion after it.
    std::optional<SharedSegment> m_infoSegment;
    std::optional<SharedSegment> m_dataSegment;
};

} // namespace filterchannel
