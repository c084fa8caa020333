// The HDF5 helpers on POSIX systems: posix_spawn, a socket pair as the
// helper's standard input and output, RLIMIT_AS and alarm() in the helper.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/posix_io.h"
#include "pluvimport/hdf5/helper_process.h"

extern char** environ;

namespace pluv {

namespace {

// Buffers this large carry a product in a few steps.
constexpr int kBufferSize = 1 << 20;

// Reads exactly `size` bytes from `fd`; false at the end of the stream or
// on an error. With a `deadline`, waits no longer than it (*late set).
bool ReadAll(int fd, void* bytes, std::size_t size,
             const std::chrono::steady_clock::time_point* deadline = nullptr, bool* late = nullptr) {
  char* at = static_cast<char*>(bytes);
  while (size > 0) {
    if (deadline != nullptr) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        *late = true;
        return false;
      }
      pollfd ready{fd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno != EINTR) return false;
      if (polled <= 0) continue;  // the deadline is checked above
    }
    const ssize_t n = ::read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int StartHelper(const std::string& program, const std::string& argument, HelperProcess* helper) {
  // Its standard input and output are one socket to this process; when this
  // process is gone, the helper reads the end of its input and ends.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return errno;
  for (int end : ends) {
    ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kBufferSize, sizeof kBufferSize);
    ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kBufferSize, sizeof kBufferSize);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return spawned;
  }
  helper->process = pid;
  helper->channel = ends[0];
  return 0;
}

bool SendToHelper(const HelperProcess& helper, const void* bytes, std::size_t size) {
  return WriteAll(static_cast<int>(helper.channel), bytes, size, /*socket=*/true) == 0;
}

bool ReceiveFromHelper(const HelperProcess& helper, void* bytes, std::size_t size,
                       std::chrono::steady_clock::time_point deadline, bool* late) {
  return ReadAll(static_cast<int>(helper.channel), bytes, size, &deadline, late);
}

std::string EndHelper(HelperProcess* helper, bool kill) {
  const pid_t pid = static_cast<pid_t>(helper->process);
  ::close(static_cast<int>(helper->channel));
  if (kill) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  *helper = HelperProcess();
  if (WIFSIGNALED(status)) return "Signal " + std::to_string(WTERMSIG(status));
  return "Status " + std::to_string(WEXITSTATUS(status));
}

bool StartedAsHelper() {
  struct stat st;
  return ::fstat(0, &st) == 0 && S_ISSOCK(st.st_mode);
}

void LimitHelperMemory() {
  const rlimit memory{static_cast<rlim_t>(kHelperMemory), static_cast<rlim_t>(kHelperMemory)};
  ::setrlimit(RLIMIT_AS, &memory);
}

bool ReadRequest(void* bytes, std::size_t size) { return ReadAll(0, bytes, size); }

bool WriteAnswer(const void* bytes, std::size_t size) {
  return WriteAll(1, bytes, size) == 0;
}

void ArmWatchdog(std::chrono::seconds limit) { ::alarm(static_cast<unsigned>(limit.count())); }

void DisarmWatchdog() { ::alarm(0); }

}  // namespace pluv
