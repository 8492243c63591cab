#pragma once

#include <stdexcept>
#include <string>

namespace filterchannel {

/// A failure of the channel: a segment that cannot be made, opened or mapped, or one whose
/// size or trailer is not what the records say. code() is -1004 for a segment that cannot
/// be opened, 0 otherwise.
class ChannelError : public std::runtime_error {
public:
    explicit ChannelError(const std::string &what, int code = 0) : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

constexpr int kOpenFailed = -1004;

} // namespace filterchannel
