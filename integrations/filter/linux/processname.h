#pragma once

#include <cstddef>

namespace filterplugin {

/// The name of this process's program (the host), at most size - 1 bytes and terminated;
/// false when it cannot be read.
bool getProcessName(char *buffer, std::size_t size);

} // namespace filterplugin
