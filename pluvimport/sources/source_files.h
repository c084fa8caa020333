// The sources as the file system holds them: what a path names, which
// folder it is, and files opened for reading. POSIX and Windows variants
// (source_files-posix.cc, source_files-win32.cc); errors are errno values
// on both, so that report lines read the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pluvimport/sources/streams.h"

namespace pluv {

// What a path names.
enum class EntryKind {
  kFolder,
  kFile,           // a regular file, or a link to one
  kLinkToNothing,  // a link whose target is gone
  kLinkToFolder,   // not followed, so that no walk goes round in circles
  kOther,          // a FIFO, a device, a socket
};

// What the source `path` names, links followed; returns 0 or errno. A
// source that is no folder is read as a file, whatever it is.
int ExamineSource(const std::string& path, EntryKind* kind);

// What the folder entry `path` is, links told apart; returns 0 or errno
// (ENOENT when it is gone meanwhile).
int ExamineEntry(const std::string& path, EntryKind* kind);

// Which folder a path names: the same folder gives equal identities.
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t node = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder `path`; false when it cannot be had.
bool IdentifyFolder(const std::string& path, FolderIdentity* identity);

// A source file open for reading. A FIFO (a named pipe on Windows) or a
// device is waited for, but within a limit: a read that gets no byte for
// kNoDataWaitMs fails, so a writer that stalls cannot hold the run.
class SourceFile : public ByteSource {
 public:
  static constexpr int kNoDataWaitMs = 60'000;

  SourceFile() = default;
  ~SourceFile() override;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Opens `path` without waiting for a writer; returns 0 or errno.
  int Open(const std::string& path);
  // True for a regular file, whose size is known.
  bool regular() const { return regular_; }
  // Its size in bytes; -1 when it is no regular file.
  std::int64_t size() const { return regular_ ? size_ : -1; }
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a Windows handle
  bool regular_ = false;
  std::int64_t size_ = -1;
};

// The text of the system error `err` (errno), as report lines show it.
std::string SystemMessage(int err);

}  // namespace pluv
