// What the POSIX variants share for writing to a descriptor: every byte of
// a buffer, however little the system takes at once (POSIX systems only).
#pragma once

#include <cstddef>

namespace pluv {

// Writes all `size` bytes from `data` to `fd`, again after interruptions;
// returns 0 or errno. On a socket (`socket` true) a reader that is gone
// gives EPIPE and never raises SIGPIPE in this process.
int WriteAll(int fd, const void* data, std::size_t size, bool socket = false);

}  // namespace pluv
