#pragma once

#include <string>

namespace filterchannel {

/// Where the segments of a run live: the user's private runtime directory
/// ($XDG_RUNTIME_DIR), which must be an absolute path to a directory of the current user
/// that nobody else may enter. Only the two processes of one user ever see the segments.
class ChannelDirectory {
public:
    /// The directory, checked; throws ChannelError naming what is wrong.
    static std::string path();
    /// path() + "/" + name.
    static std::string file(const std::string &name);
};

} // namespace filterchannel
