// The platform layer on POSIX systems (Linux, BSD, macOS).
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>
#include <map>
#include <mutex>

#include "failure.h"
#include "platform.h"
#include "product_readers.h"
#include "posix_io.h"

namespace pluv {

const char kDirSeparator[] = "/";
const char kSystemHelpOption[] = "";

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

// A name that the system cannot take as it stands (an embedded NUL would cut it).
bool IsUnusableName(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

// The most symbolic links followed from a result's name, as many as the
// system follows when it opens a file.
constexpr int kMaxLinks = 40;

// The code of a write's errno (0 for none).
IoCode CodeOfWrite(int err) { return err == 0 ? 0 : CodeOfErrno(err, false); }

// A name beside `name`, in its folder, for a file being written whole; the
// process's id and a count of this run's make it its own.
std::string TemporaryNameBeside(const std::string& name) {
  static std::atomic<unsigned> count{0};
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return folder + ".pluv-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".part";
}

// Renames `from` to `to`, replacing what `to` names; 0 or errno.
int Replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string FormatTm(const char* format, const std::tm& tm) {
  char text[256];
  std::size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

class PosixPlatform final : public Platform {
 public:
  PosixPlatform() {
    // A reader that went away makes write() fail with EPIPE instead of
    // killing the process, so the run ends through its error report.
    std::signal(SIGPIPE, SIG_IGN);
    std::setlocale(LC_ALL, "");
    // Keep descriptors 0 to 2 taken: a file opened later must never land
    // on the console's place. A closed standard output stays unwritable.
    for (int fd = 0; fd <= 2; ++fd) {
      if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
    }
    terminal_ = ::isatty(1) == 1;
    error_terminal_ = ::isatty(2) == 1;
  }

  IoCode ReadInput(char* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t n = ::read(0, buffer, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return CodeOfErrno(errno, false);
    }
  }

  IoCode WriteOutput(const char* data, std::size_t size) override {
    return CodeOfWrite(WriteAll(1, data, size));
  }

  IoCode WriteErrorOutput(const char* data, std::size_t size) override {
    return CodeOfWrite(WriteAll(2, data, size));
  }

  bool OutputIsTerminal() override { return terminal_; }
  bool ErrorIsTerminal() override { return error_terminal_; }

  bool FileExists(const std::string& name) override {
    // A directory, FIFO or device named like a product is no product: a
    // device such as /dev/zero would be read for ever.
    struct stat st;
    if (IsUnusableName(name) || ::stat(name.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode);
  }

  IoCode OpenForReading(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    if (IsUnusableName(name)) return kPathNotFound;
    // O_NONBLOCK keeps a FIFO named like a product from making the tool wait
    // for a writer for ever; it changes nothing for regular files.
    int fd;
    do {
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return CodeOfErrno(errno, false);
    *file = fd;
    return 0;
  }

  void WillRead(const std::string& name) override {
    if (IsUnusableName(name)) return;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
  }

  IoCode CreateForWriting(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    if (IsUnusableName(name)) return kPathNotFound;
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return CodeOfErrno(errno, true);
    *file = fd;
    return 0;
  }

  IoCode CreateNewForWriting(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    if (IsUnusableName(name)) return kPathNotFound;
    // O_EXCL: not even a link to somewhere else is followed.
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return CodeOfErrno(errno, true);
    *file = fd;
    return 0;
  }

  IoCode RenameFile(const std::string& from, const std::string& to) override {
    if (IsUnusableName(from) || IsUnusableName(to)) return kPathNotFound;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : CodeOfErrno(errno, true);
  }

  IoCode ResultFile(const std::string& name, std::string* file) override {
    if (IsUnusableName(name)) return kPathNotFound;
    *file = name;
    for (int links = 0; links < kMaxLinks; ++links) {
      struct stat st;
      // Nothing there (or a folder that is not there): the file is made, or
      // its making fails, under this name.
      if (::lstat(file->c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
      if (!S_ISLNK(st.st_mode)) return kAccessDenied;
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlink(file->c_str(), target.data(), target.size());
      if (n < 0) return CodeOfErrno(errno, false);
      target.resize(static_cast<std::size_t>(n));
      // A relative link leads from the link's folder.
      const std::size_t slash = file->rfind('/');
      *file = target.starts_with('/') || slash == std::string::npos ? target : file->substr(0, slash + 1) + target;
    }
    return kAccessDenied;  // links in a circle
  }

  IoCode RemoveFile(const std::string& name) override {
    if (IsUnusableName(name)) return kPathNotFound;
    return ::unlink(name.c_str()) == 0 ? 0 : CodeOfErrno(errno, false);
  }

  IoCode ReadFile(FileHandle file, void* buffer, std::size_t size,
                  std::size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t n = ::read(static_cast<int>(file), buffer, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return CodeOfErrno(errno, false);
    }
  }

  IoCode WriteFile(FileHandle file, const void* data, std::size_t size) override {
    return CodeOfWrite(WriteAll(static_cast<int>(file), data, size));
  }

  IoCode CloseFile(FileHandle file) override {
    if (::close(static_cast<int>(file)) != 0 && errno != EINTR) {
      return CodeOfErrno(errno, false);
    }
    return 0;
  }

  int ReaderThreads() override {
    return ReaderThreadsFor(std::getenv("PLUV_THREADS"), std::thread::hardware_concurrency());
  }

  IoCode CreateWhole(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    if (IsUnusableName(name)) return kPathNotFound;
    int fd = -1;
#ifdef O_TMPFILE
    // A file without a name in the folder: it has one only once placed.
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    do {
      fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      *file = fd;
      return 0;
    }
    // File systems without such files take a temporary name.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return CodeOfErrno(errno, true);
#endif
    const std::string temporary = TemporaryNameBeside(name);
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return CodeOfErrno(errno, true);
    std::lock_guard<std::mutex> lock(named_mutex_);
    named_.emplace(fd, temporary);
    *file = fd;
    return 0;
  }

  IoCode PlaceWhole(FileHandle file, const std::string& name) override {
    const int fd = static_cast<int>(file);
    std::string temporary = TakeTemporaryName(fd);
    int err = 0;
    if (temporary.empty()) {
      // Linked under the name, else under a temporary one renamed over what
      // has the name: never a moment without a whole file there.
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        err = errno;
        if (err == EEXIST) {
          temporary = TemporaryNameBeside(name);
          err = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
          if (err != 0) temporary.clear();
        }
      }
    }
    if (!temporary.empty()) {
      err = Replace(temporary, name);
      if (err != 0) ::unlink(temporary.c_str());
    }
    const int closed = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    if (err == 0) err = closed;
    return err == 0 ? 0 : CodeOfErrno(err, true);
  }

  void DropWhole(FileHandle file) override {
    const int fd = static_cast<int>(file);
    const std::string temporary = TakeTemporaryName(fd);
    ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
  }

  LocalTime Now() override {
    std::timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
  }

  std::string ShortDate(int year, int month, int day) override {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / day};
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_wday = static_cast<int>(weekday{date}.c_encoding());
    tm.tm_yday = (date - sys_days{std::chrono::year{year} / January / 1}).count();
    return FormatTm(::nl_langinfo(D_FMT), tm);
  }

  std::string LongTime(int hour, int minute, int second) override {
    std::tm tm{};
    tm.tm_year = 70;
    tm.tm_mday = 1;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return FormatTm(::nl_langinfo(T_FMT), tm);
  }

 private:
  // The temporary name of the whole file `fd`, forgotten here; "" for a
  // file without a name.
  std::string TakeTemporaryName(int fd) {
    std::lock_guard<std::mutex> lock(named_mutex_);
    const auto it = named_.find(fd);
    if (it == named_.end()) return {};
    std::string temporary = it->second;
    named_.erase(it);
    return temporary;
  }

  bool terminal_ = false;
  bool error_terminal_ = false;
  // Whole files being written under a temporary name, by descriptor.
  std::mutex named_mutex_;
  std::map<int, std::string> named_;
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace pluv
