#pragma once

#include <string>

namespace filterchannel {

/// Exclusive right to the segment names for one run, held by the plug-in from before it
/// creates the segments until it has removed them. A second run, in this process or another,
/// does not get it and must not touch the segments.
class ChannelLock {
public:
    /// Tries once, without waiting; throws ChannelError when the lock file cannot be made.
    ChannelLock();
    ~ChannelLock();
    ChannelLock(const ChannelLock &) = delete;
    ChannelLock &operator=(const ChannelLock &) = delete;

    bool acquired() const { return m_acquired; }

private:
    int m_fd = -1;
    bool m_acquired = false;
};

} // namespace filterchannel
