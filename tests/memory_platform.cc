/*
 * Keeps the working folder in memory: files as a map from path to a shared string, folders as a
 * set of paths. Every handle ever opened is an entry in open_, and its index is the handle, so
 * handles are never reused. Closing marks the entry shut and drops its hold on the content. Whole
 * files live only in their handle until PlaceWhole names them or DropWhole discards them. Every
 * Platform file call locks files_mutex_; standard input, output and error take no lock.
 */
#include "memory_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/failure.h"

namespace pluv {

// Copies every member but the mutex, which cannot be copied. The copy's map and handles point at
// the same content strings as the original's, so appending through a copied handle shows in both.
MemoryPlatform::MemoryPlatform(const MemoryPlatform& other)
    : terminal(other.terminal), error_terminal(other.error_terminal), input_error(other.input_error),
      output_error(other.output_error), output_limit(other.output_limit), file_limit(other.file_limit),
      input_(other.input_), read_at_(other.read_at_), chunk_(other.chunk_), output_(other.output_), writes_(other.writes_),
      errors_(other.errors_), output_failed_(other.output_failed_), files_(other.files_),
      directories_(other.directories_), open_(other.open_), reader_threads_(other.reader_threads_) {}

// Replaces any earlier content, then records each prefix before a slash as a folder:
// data/2016/06/x adds data, data/2016 and data/2016/06.
void MemoryPlatform::AddFile(const std::string& name, std::string content) {
  files_[name] = std::make_shared<std::string>(std::move(content));
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    directories_.insert(name.substr(0, slash));
  }
}

// Borrows AddFile's walk over prefixes by adding a file one level below and erasing it again, so
// a/b makes both a and a/b known.
void MemoryPlatform::AddDirectory(const std::string& name) {
  directories_.insert(name);
  AddFile(name + "/.", "");  // makes the parents known
  files_.erase(name + "/.");
}

const std::string* MemoryPlatform::File(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second.get();
}

// The empty name is the working folder itself. This takes no lock, because the file calls that use
// it already hold files_mutex_.
bool MemoryPlatform::DirectoryExists(const std::string& name) const {
  return name.empty() || directories_.count(name) > 0;
}

// Gives at most chunk_ bytes and never more than remain: with chunk 4 and input "2016\n6\n", reads
// get 4, then 3, then 0. Once nothing remains, input_error is returned if set; otherwise 0 with
// nothing got, which ends the input.
IoCode MemoryPlatform::ReadInput(char* buffer, std::size_t size, std::size_t* got) {
  *got = std::min({size, chunk_, input_.size() - read_at_});
  if (*got == 0 && input_error != 0) return input_error;
  std::memcpy(buffer, input_.data() + read_at_, *got);
  read_at_ += *got;
  return 0;
}

// Every write counts in writes_, refused ones too. output_error wins over the limit. A write that
// would pass output_limit is refused whole, and output_failed_ stays set.
IoCode MemoryPlatform::WriteOutput(const char* data, std::size_t size) {
  ++writes_;
  const IoCode code = output_error != 0 ? output_error : output_.size() + size > output_limit ? kDiskFull : 0;
  if (code != 0) {
    output_failed_ = true;
    return code;
  }
  output_.append(data, size);
  return 0;
}

IoCode MemoryPlatform::WriteErrorOutput(const char* data, std::size_t size) {
  errors_.append(data, size);
  return 0;
}

bool MemoryPlatform::FileExists(const std::string& name) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return files_.count(name) > 0;
}

IoCode MemoryPlatform::OpenForReading(const std::string& name, FileHandle* file) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  auto it = files_.find(name);
  if (it == files_.end()) return DirectoryExists(name) ? kAccessDenied : kFileNotFound;
  open_.push_back(Open{it->second, 0, true});
  *file = static_cast<FileHandle>(open_.size() - 1);
  return 0;
}

IoCode MemoryPlatform::CreateForWriting(const std::string& name, FileHandle* file) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  // Creating over an existing file puts a fresh empty string under the name, and handles open on
  // the old content keep it. An unknown parent folder gives kPathNotFound.
  if (DirectoryExists(name)) return kAccessDenied;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && !DirectoryExists(name.substr(0, slash))) return kPathNotFound;
  auto content = std::make_shared<std::string>();
  files_[name] = content;
  open_.push_back(Open{content, 0, true});
  *file = static_cast<FileHandle>(open_.size() - 1);
  return 0;
}

IoCode MemoryPlatform::CreateNewForWriting(const std::string& name, FileHandle* file) {
  {
    // The lock ends before CreateForWriting takes it again, since locking a std::mutex already
    // held by the same thread is not allowed.
    std::lock_guard<std::mutex> lock(files_mutex_);
    if (files_.count(name) > 0 || DirectoryExists(name)) return kFileExists;
  }
  return CreateForWriting(name, file);
}

IoCode MemoryPlatform::ResultFile(const std::string& name, std::string* file) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  *file = name;
  return DirectoryExists(name) ? kAccessDenied : 0;
}

IoCode MemoryPlatform::RenameFile(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  auto it = files_.find(from);
  if (it == files_.end()) return kFileNotFound;
  if (DirectoryExists(to)) return kAccessDenied;
  files_[to] = it->second;
  files_.erase(from);
  return 0;
}

IoCode MemoryPlatform::RemoveFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return files_.erase(name) > 0 ? 0 : kFileNotFound;
}

IoCode MemoryPlatform::CreateWhole(const std::string& name, FileHandle* file) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && !DirectoryExists(name.substr(0, slash))) return kPathNotFound;
  // Outside the files until placed.
  open_.push_back(Open{std::make_shared<std::string>(), 0, true});
  *file = static_cast<FileHandle>(open_.size() - 1);
  return 0;
}

IoCode MemoryPlatform::PlaceWhole(FileHandle file, const std::string& name) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  Open& f = open_.at(static_cast<std::size_t>(file));
  if (!f.open) return SystemError(9);
  // The handle is shut before the folder check, so even a refused placing leaves it closed;
  // placing or closing it again gives SystemError(9).
  f.open = false;
  if (DirectoryExists(name)) return kAccessDenied;
  files_[name] = std::move(f.content);
  return 0;
}

void MemoryPlatform::DropWhole(FileHandle file) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  Open& f = open_.at(static_cast<std::size_t>(file));
  f.open = false;
  f.content.reset();
}

IoCode MemoryPlatform::ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t* got) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  // The inner min keeps a position past the end from underflowing. With 10 bytes, position 8 and
  // room for 4, got is 2; at the end it is 0.
  Open& f = open_.at(static_cast<std::size_t>(file));
  *got = std::min(size, f.content->size() - std::min(f.at, f.content->size()));
  std::memcpy(buffer, f.content->data() + f.at, *got);
  f.at += *got;
  return 0;
}

IoCode MemoryPlatform::WriteFile(FileHandle file, const void* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  Open& f = open_.at(static_cast<std::size_t>(file));
  // Bytes past file_limit are dropped, yet the write succeeds: with limit 10, 8 bytes held and 5
  // written, keep is 2. Writes always append and do not move at.
  const std::size_t keep = std::min(size, file_limit - std::min(file_limit, f.content->size()));
  f.content->append(static_cast<const char*>(data), keep);
  return 0;
}

int MemoryPlatform::OpenFileCount() {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return static_cast<int>(std::count_if(open_.begin(), open_.end(), [](const Open& f) { return f.open; }));
}

IoCode MemoryPlatform::CloseFile(FileHandle file) {
  std::lock_guard<std::mutex> lock(files_mutex_);
  Open& f = open_.at(static_cast<std::size_t>(file));
  if (!f.open) return SystemError(9);  // closed twice: a bad descriptor
  f.open = false;
  f.content.reset();
  return 0;
}

std::string MemoryPlatform::ShortDate(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%d", day, month, year);
  return text;
}

std::string MemoryPlatform::LongTime(int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

}  // namespace pluv
