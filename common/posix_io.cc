/*
 * Hands bytes to write() or to send() with MSG_NOSIGNAL, looping until the kernel has taken every
 * one or reports a failure other than EINTR.
 */
#include "posix_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pluv {

int WriteAll(int fd, const void* data, std::size_t size, bool socket) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = socket ? ::send(fd, at, size, MSG_NOSIGNAL) : ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // nothing taken: it would never end
    at += n;
    // n is positive here, so the cast cannot wrap; a short write leaves the rest for the next
    // pass.
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace pluv
