#pragma once

#include <stdexcept>
#include <string>

namespace filterchannel {

/// A failure of the channel: a segment that cannot be made, opened or mapped, or one whose
/// size or trailer is not what the records say. code() is -1004 for a segment that cannot
/// be opened, 0 otherwise; systemError() the error number behind it, 0 when there is none.
class ChannelError : public std::runtime_error {
public:
    explicit ChannelError(const std::string &what, int code = 0, int systemError = 0) :
        std::runtime_error(what), m_code(code), m_systemError(systemError) {}
    int code() const { return m_code; }
    int systemError() const { return m_systemError; }

private:
    int m_code;
    int m_systemError;
};

constexpr int kOpenFailed = -1004;

} // namespace filterchannel
