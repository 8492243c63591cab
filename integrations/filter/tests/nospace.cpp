// Preloaded into the test host: every reservation of file space fails as on a full file
// system, so that a run meets a runtime directory without room for its segments.

#include <fcntl.h>

#include <cerrno>

extern "C" __attribute__((visibility("default"))) int posix_fallocate(int, off_t, off_t) {
    return ENOSPC;
}

extern "C" __attribute__((visibility("default"))) int posix_fallocate64(int, off_t, off_t) {
    return ENOSPC;
}
