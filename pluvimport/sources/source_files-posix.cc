// The sources on POSIX systems: stat, descriptors, and poll for FIFOs.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pluvimport/products/problem.h"
#include "pluvimport/sources/source_files.h"

namespace pluv {

namespace {

// Anything neither a folder nor a regular file, such as a FIFO, device or socket, is kOther.
EntryKind KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

}  // namespace

// stat follows links, and anything but a folder counts as a file, so a FIFO named as the source is
// opened and read.
int ExamineSource(const std::string& path, EntryKind* kind) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  *kind = S_ISDIR(st.st_mode) ? EntryKind::kFolder : EntryKind::kFile;
  return 0;
}

// lstat tells a link from its target; stat then follows the link. A link stat cannot follow is
// kLinkToNothing, yet the call still returns 0.
int ExamineEntry(const std::string& path, EntryKind* kind) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (!S_ISLNK(st.st_mode)) {
    *kind = KindOf(st);
  } else if (::stat(path.c_str(), &st) != 0) {
    *kind = EntryKind::kLinkToNothing;
  } else {
    *kind = S_ISDIR(st.st_mode) ? EntryKind::kLinkToFolder : KindOf(st);
  }
  return 0;
}

// Device and inode identify a folder whatever path leads to it.
bool IdentifyFolder(const std::string& path, FolderIdentity* identity) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  identity->volume = static_cast<std::uint64_t>(st.st_dev);
  identity->node = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

SourceFile::~SourceFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Returns 0 or the errno of open. size_ is -1 for anything not regular.
int SourceFile::Open(const std::string& path) {
  // Not blocking while it opens: a FIFO without a writer would hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  handle_ = fd;
  struct stat st;
  regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_ = regular_ ? st.st_size : -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Advice only; its result is not checked.
  if (regular_) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

// Returns 0 at the end of data. A read interrupted by a signal is retried, and any other failure
// throws.
std::size_t SourceFile::Read(char* buffer, std::size_t size) {
  const int fd = static_cast<int>(handle_);
  // A pipe or device is polled first, so a writer that stays silent ends in an error after
  // kNoDataWaitMs instead of blocking the run.
  if (!regular_) {
    pollfd ready{fd, POLLIN, 0};
    int polled;
    while ((polled = ::poll(&ready, 1, kNoDataWaitMs)) < 0 && errno == EINTR) {
    }
    if (polled < 0) throw SourceError(kNotReadable, SystemMessage(errno));
    if (polled == 0) {
      throw SourceError(kNotReadable, "keine Daten in " + std::to_string(kNoDataWaitMs / 1000) + " s");
    }
  }
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw SourceError(kNotReadable, SystemMessage(errno));
  }
}

std::string SystemMessage(int err) { return std::strerror(err); }

}  // namespace pluv
