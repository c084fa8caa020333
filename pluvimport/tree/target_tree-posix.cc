// The tree on POSIX systems: unnamed files linked into place (O_TMPFILE),
// direct writes, flock for the files a running import writes and for the
// month folders while a product is named in them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "common/posix_io.h"
#include "common/printable_name.h"
#include "pluvimport/tree/target_tree.h"

namespace pluv {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Gives the descriptor up to the caller.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Direct writes go from memory to the disk without a copy in the page
// cache: a product must reach the disk before it gets its name anyway, and
// the copy costs more than the writing. They take whole blocks from memory
// aligned to a block.
constexpr std::size_t kDirectBlock = 4096;

// Writes `bytes` to the file `fd` opened with O_DIRECT: whole blocks, the
// last one filled up, then the file cut to its size. Returns errno or 0; on
// EINVAL the file system takes no direct writes after all.
int WriteDirect(int fd, std::string_view bytes) {
  struct FreeAligned {
    void operator()(char* p) const { std::free(p); }
  };
  thread_local std::unique_ptr<char, FreeAligned> block;
  thread_local std::size_t block_size = 0;
  const std::size_t padded = (bytes.size() + kDirectBlock - 1) / kDirectBlock * kDirectBlock;
  if (block_size < padded) {
    void* memory = nullptr;
    if (::posix_memalign(&memory, kDirectBlock, padded) != 0) return ENOMEM;
    block.reset(static_cast<char*>(memory));
    block_size = padded;
  }
  std::memcpy(block.get(), bytes.data(), bytes.size());
  std::memset(block.get() + bytes.size(), 0, padded - bytes.size());
  if (const int err = WriteAll(fd, block.get(), padded)) return err;
  return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 ? 0 : errno;
}

// Writes all of `bytes` to the new, empty file `fd` and forces them to the
// disk; returns errno or 0. `direct` tells that `fd` was opened with O_DIRECT.
int WriteDurably(int fd, std::string_view bytes, bool direct) {
  int err = direct ? WriteDirect(fd, bytes) : WriteAll(fd, bytes.data(), bytes.size());
  if (direct && err == EINVAL) {
    // Direct writes refused: the plain way, from the start.
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fcntl(fd, F_SETFL, flags & ~O_DIRECT) != 0 || ::ftruncate(fd, 0) != 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
      return errno;
    }
    err = WriteAll(fd, bytes.data(), bytes.size());
  }
  if (err != 0) return err;
  return ::fdatasync(fd) == 0 ? 0 : errno;
}

}  // namespace

MonthLock::MonthLock(const std::string& folder) {
  // The folder itself is locked: nothing is left in the tree for it, and a
  // stopped run's lock is gone with its process.
  handle_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (handle_ < 0) {
    // A folder that may be written but not read (mode 0300): products can
    // be laid there, but it cannot be locked.
    if (errno == EACCES) return;
    FailInTree(errno, folder);
  }
  const int fd = static_cast<int>(handle_);
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(kWaitMs);
  auto pause = milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // A file system without such locks: nothing to wait for.
      ::close(fd);
      handle_ = -1;
      return;
    }
    if (steady_clock::now() >= deadline) {
      ::close(fd);
      handle_ = -1;
      throw EInOutError(kFolderLocked, PrintableName(folder));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(50));
  }
}

MonthLock::~MonthLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // the lock goes with it
}

unsigned long TargetTree::ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool TargetTree::ProcessRuns(unsigned long process) {
  if (process == 0 || process > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

void TargetTree::CheckFolder(const std::string& folder, const std::string& data_path) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) FailInTree(errno, data_path);
  if (!S_ISDIR(st.st_mode)) FailInTree(ENOTDIR, data_path);
}

std::vector<std::string> TargetTree::FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  return names;
}

void TargetTree::RemoveIfLeftover(const std::string& path) {
  // Only regular files are this program's: anything else under such a
  // name (a FIFO, a link, a folder) is left as it is, and opening never
  // waits for it. A run that is still writing holds its lock; a stopped
  // run's lock is gone.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
    ::unlink(path.c_str());
  }
}

void TargetTree::MakeFolderIfMissing(const std::string& path) {
  if (::mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) FailInTree(errno, path);
}

void TargetTree::SyncFolder(const std::string& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  // A folder that may be written but not read (mode 0300) cannot be
  // opened to be synced: its names are as durable as its file system keeps them.
  if (dir.get() < 0 && errno == EACCES) return;
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) FailInTree(errno, folder);
}

// The two ways of writing a new file, and direct writes (O_DIRECT) while
// the file system takes them.
struct TargetTree::NewFile {
  // The file has no name until it is whole: a stop at any moment leaves
  // nothing behind, and linking never replaces a name. None where the file
  // system (or a system without /proc to link from) has no unnamed files.
  static std::optional<WrittenFile> Unnamed(TargetTree& tree, const std::string& folder, const std::string& path,
                                            std::string_view bytes);
  // Under a temporary name, locked while this run has it.
  static WrittenFile Named(TargetTree& tree, const std::string& folder, const std::string& path,
                           std::string_view bytes);
  static int DirectFlag(const TargetTree& tree) { return tree.direct_ ? O_DIRECT : 0; }
  // A new temporary file in `folder` holding `bytes` on the disk, locked
  // while this run has it so that another run's clean-up leaves it alone;
  // `temporary` gets its name. Written directly while the file system
  // takes that, when `direct` allows it. Fails with EInOutError for `path`,
  // nothing left.
  static Descriptor Temporary(TargetTree& tree, const std::string& folder, const std::string& path,
                              std::string_view bytes, bool direct, std::string* temporary);
  // Switches to temporary names for the rest of the run.
  static void UseTemporaryNames(TargetTree& tree) {
    std::lock_guard<std::mutex> lock(tree.mutex_);
    tree.method_ = Method::kTemporaryName;
  }
};

Descriptor TargetTree::NewFile::Temporary(TargetTree& tree, const std::string& folder,
                                          const std::string& path, std::string_view bytes, bool direct,
                                          std::string* temporary) {
  for (;;) {
    *temporary = tree.TemporaryName(folder);
    // Read once: another worker may turn direct writes off meanwhile, and
    // this file must be written as it was opened.
    const int flag = direct ? DirectFlag(tree) : 0;
    Descriptor file(::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | flag, kFileMode));
    if (file.get() < 0 && errno == EINVAL && flag != 0) {
      tree.direct_ = false;  // no direct writes on this file system
      continue;
    }
    if (file.get() < 0) FailInTree(errno, *temporary);
    auto fail = [&](int err) {
      ::unlink(temporary->c_str());
      FailInTree(err, path);
    };
    if (::flock(file.get(), LOCK_EX) != 0) fail(errno);
    // Between creating and locking, another run's clean-up may have taken
    // the file for a leftover and removed it: then under a new name.
    struct stat st;
    if (::fstat(file.get(), &st) != 0) fail(errno);
    if (st.st_nlink == 0) continue;
    if (const int err = WriteDurably(file.get(), bytes, flag != 0)) fail(err);
    return file;
  }
}

std::optional<TargetTree::WrittenFile> TargetTree::NewFile::Unnamed(TargetTree& tree, const std::string& folder,
                                                                    const std::string& path, std::string_view bytes) {
  // An unnamed file is named by linking it from /proc.
  static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc) return std::nullopt;
  // Read once: another worker may turn direct writes off meanwhile, and
  // this file must be written as it was opened.
  const int direct = DirectFlag(tree);
  Descriptor file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | direct, kFileMode));
  if (file.get() < 0 && errno == EINVAL && direct != 0) {
    tree.direct_ = false;  // no direct writes on this file system
    return Unnamed(tree, folder, path, bytes);
  }
  if (file.get() < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailInTree(errno, path);
    return std::nullopt;
  }
  if (const int err = WriteDurably(file.get(), bytes, direct != 0)) FailInTree(err, path);
  WrittenFile written;
  written.handle_ = file.Release();
  return written;
}

TargetTree::WrittenFile TargetTree::NewFile::Named(TargetTree& tree, const std::string& folder,
                                                   const std::string& path, std::string_view bytes) {
  WrittenFile written;
  Descriptor file = Temporary(tree, folder, path, bytes, /*direct=*/true, &written.temporary_);
  written.handle_ = file.Release();
  return written;
}

TargetTree::WrittenFile TargetTree::WriteWhole(const std::string& folder, const std::string& path,
                                               std::string_view bytes) {
  Method method;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    method = method_;
  }
  if (method == Method::kUnnamedFile) {
    if (std::optional<WrittenFile> file = NewFile::Unnamed(*this, folder, path, bytes)) return std::move(*file);
    NewFile::UseTemporaryNames(*this);
  }
  return NewFile::Named(*this, folder, path, bytes);
}

TargetTree::WrittenFile TargetTree::WriteHeld(const std::string& folder, const std::string& path,
                                              std::string_view bytes) {
  // Closed, for a member may hold more products than a process may have
  // files open: its name, which holds this process's id, keeps it from
  // other runs' clean-up while this run lives.
  WrittenFile written = NewFile::Named(*this, folder, path, bytes);
  ::close(static_cast<int>(written.handle_));
  written.handle_ = -1;
  return written;
}

bool TargetTree::NameWhole(WrittenFile& file, const std::string& path) {
  int err = 0;
  if (file.temporary_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.handle_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Discard(file);
      return true;
    }
    err = errno;
  } else if (::renameat2(AT_FDCWD, file.temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    file.temporary_.clear();
    Discard(file);
    return true;
  } else {
    err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
      // No rename without replacing here: a hard link never replaces either.
      err = ::link(file.temporary_.c_str(), path.c_str()) == 0 ? 0 : errno;
      if (err == EPERM || err == ENOTSUP) {
        // Nor links: within this run, the lock keeps the check and the rename together.
        std::lock_guard<std::mutex> lock(mutex_);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
          err = EEXIST;
        } else {
          err = ::rename(file.temporary_.c_str(), path.c_str()) == 0 ? 0 : errno;
          if (err == 0) file.temporary_.clear();
        }
      }
      if (err == 0) {
        Discard(file);  // the temporary name goes, if the file has another
        return true;
      }
    }
  }
  if (err == EEXIST) return false;
  FailInTree(err, path);
}

std::string TargetTree::NameToRead(const WrittenFile& file) {
  // An unnamed file is opened anew through its descriptor.
  return file.temporary_.empty() ? "/proc/self/fd/" + std::to_string(file.handle_) : file.temporary_;
}

void TargetTree::Discard(WrittenFile& file) {
  if (!file.temporary_.empty()) ::unlink(file.temporary_.c_str());
  // An unnamed file goes with its descriptor.
  if (file.handle_ != -1) ::close(static_cast<int>(file.handle_));
  file.handle_ = -1;
  file.temporary_.clear();
}

void TargetTree::WriteReplacing(const std::string& folder, const std::string& path, std::string_view bytes) {
  std::string temporary;
  const Descriptor file = NewFile::Temporary(*this, folder, path, bytes, /*direct=*/false, &temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    FailInTree(err, path);
  }
  SyncFolder(folder);
}

}  // namespace pluv
