#include "pluvimport/odim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

extern char** environ;

namespace pluv {

namespace {

// The largest text or product that crosses between the processes.
constexpr std::uint64_t kMaxMessage = 64 << 20;
// What a helper may take of memory: a damaged size makes the library ask
// for absurd amounts, which then fail instead of taking the machine's memory.
constexpr rlim_t kHelperMemory = rlim_t{1} << 30;
// Seconds past the time limit after which a helper ends itself.
constexpr unsigned kAlarmMargin = 5;
// Buffers this large carry a product in a few steps.
constexpr int kBufferSize = 1 << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Writes all of `bytes` to `fd`; false when the other side is gone. On a
// socket, a helper that is gone never raises SIGPIPE in this process.
bool WriteAll(int fd, const void* bytes, std::size_t size, bool socket = false) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = socket ? ::send(fd, at, size, MSG_NOSIGNAL) : ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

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

void PutNumber(std::string* message, std::uint64_t value) {
  message->append(reinterpret_cast<const char*>(&value), sizeof value);
}
void PutText(std::string* message, std::string_view text) {
  PutNumber(message, text.size());
  message->append(text);
}

// The answer of the helper: kind, clipped cells, reason, detail, stamp, product.
std::string Answer(const OdimOutcome& outcome) {
  std::string message;
  PutNumber(&message, static_cast<std::uint64_t>(outcome.kind));
  PutNumber(&message, outcome.clipped);
  for (const std::string* text : {&outcome.reason, &outcome.detail, &outcome.stamp, &outcome.product}) {
    PutText(&message, *text);
  }
  return message;
}

OdimOutcome Unreadable(std::string detail) {
  OdimOutcome outcome;
  outcome.kind = OdimOutcome::Kind::kDamaged;
  outcome.reason = kOdimUnreadable;
  outcome.detail = std::move(detail);
  return outcome;
}

}  // namespace

OdimProcess::OdimProcess(std::string program, int helpers, std::chrono::milliseconds time_limit)
    : program_(std::move(program)), max_helpers_(helpers < 1 ? 1 : helpers), time_limit_(time_limit) {}

OdimProcess::~OdimProcess() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Helper& helper : idle_) End(helper, /*kill=*/false);
}

OdimProcess::Helper OdimProcess::Take() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_ready_.wait(lock, [this] { return !idle_.empty() || running_ < max_helpers_; });
    if (!idle_.empty()) {
      Helper helper = idle_.back();
      idle_.pop_back();
      return helper;
    }
    ++running_;
  }
  // A new helper: its standard input and output are one socket to this process.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_ready_.notify_one();
    throw std::system_error(errno, std::generic_category(), "HDF5-Helfer");
  }
  for (int end : ends) {
    ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kBufferSize, sizeof kBufferSize);
    ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kBufferSize, sizeof kBufferSize);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  const std::string argument(kServeArgument);
  char* argv[] = {const_cast<char*>(program_.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  Helper helper;
  const int spawned = ::posix_spawn(&helper.pid, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  helper.socket = ends[0];
  if (spawned != 0) {
    helper.pid = -1;
    ::close(helper.socket);
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_ready_.notify_one();
    throw std::system_error(spawned, std::generic_category(), "HDF5-Helfer");
  }
  return helper;
}

void OdimProcess::GiveBack(Helper helper) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(helper);
  idle_ready_.notify_one();
}

std::string OdimProcess::End(Helper& helper, bool kill) {
  ::close(helper.socket);
  if (kill) ::kill(helper.pid, SIGKILL);
  int status = 0;
  while (::waitpid(helper.pid, &status, 0) < 0 && errno == EINTR) {
  }
  helper = Helper();
  if (WIFSIGNALED(status)) return "die HDF5-Bibliothek brach ab, Signal " + std::to_string(WTERMSIG(status));
  return "die HDF5-Bibliothek brach ab, Status " + std::to_string(WEXITSTATUS(status));
}

OdimOutcome OdimProcess::Convert(std::string_view file_bytes) {
  Helper helper;
  try {
    helper = Take();
  } catch (const std::system_error& e) {
    return Unreadable(std::string("kein HDF5-Helfer: ") + std::strerror(e.code().value()));
  }
  const auto deadline = std::chrono::steady_clock::now() + time_limit_;
  bool late = false;
  std::uint64_t header[3] = {0, 0, 0};
  OdimOutcome outcome;
  std::string* texts[] = {&outcome.reason, &outcome.detail, &outcome.stamp, &outcome.product};
  std::uint64_t size = file_bytes.size();
  bool answered = WriteAll(helper.socket, &size, sizeof size, true) &&
                  WriteAll(helper.socket, file_bytes.data(), file_bytes.size(), true) &&
                  ReadAll(helper.socket, header, 2 * sizeof header[0], &deadline, &late) &&
                  header[0] <= static_cast<std::uint64_t>(OdimOutcome::Kind::kDamaged);
  for (std::string* text : texts) {
    answered = answered && ReadAll(helper.socket, &header[2], sizeof header[2], &deadline, &late) &&
               header[2] <= kMaxMessage;
    if (!answered) break;
    text->resize(header[2]);
    answered = ReadAll(helper.socket, text->data(), text->size(), &deadline, &late);
  }
  if (!answered) {
    const std::string why = End(helper, /*kill=*/true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      idle_ready_.notify_one();
    }
    return Unreadable(late ? "keine Antwort der HDF5-Bibliothek in " +
                                 std::to_string(time_limit_.count() / 1000) + " s"
                           : why);
  }
  outcome.kind = static_cast<OdimOutcome::Kind>(header[0]);
  outcome.clipped = header[1];
  if (outcome.kind == OdimOutcome::Kind::kDamaged) {
    // The library may have been led astray without failing: the next file
    // gets a fresh helper.
    End(helper, /*kill=*/false);
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_ready_.notify_one();
  } else {
    GiveBack(helper);
  }
  return outcome;
}

bool ServingIsAsked(const std::vector<std::string>& args) {
  struct stat st;
  return args.size() == 1 && args[0] == OdimProcess::kServeArgument && ::fstat(0, &st) == 0 &&
         S_ISSOCK(st.st_mode);
}

int ServeOdimConversions() {
  if (!kAddressSanitizer) {
    const rlimit memory{kHelperMemory, kHelperMemory};
    ::setrlimit(RLIMIT_AS, &memory);
  }
  OdimConverter converter;
  std::string file;
  for (;;) {
    std::uint64_t size = 0;
    if (!ReadAll(0, &size, sizeof size) || size > kMaxMessage) return 0;
    file.resize(size);
    if (!ReadAll(0, file.data(), file.size())) return 0;
    // A file the library loops on ends this helper, also when the import
    // that started it is gone and no longer waits for the answer.
    ::alarm(static_cast<unsigned>(OdimProcess::kTimeLimit.count()) + kAlarmMargin);
    const std::string answer = Answer(converter.Convert(file));
    ::alarm(0);
    if (!WriteAll(1, answer.data(), answer.size())) return 0;
  }
}

}  // namespace pluv
