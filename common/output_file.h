// Result files: created or replaced, filled through one buffer that is
// allocated once, and written in large writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace pluv {

// How a result file reaches its name: written under it as it is made, so
// that a run stopped halfway leaves the part written (the four tools' way),
// or only once whole, replacing what had the name at once.
enum class Writing { kInPlace, kWhole };

class OutputFile {
 public:
  OutputFile(Platform& platform, std::size_t buffer_size);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes a file still open without writing what its buffer holds; one
  // being written whole is dropped.
  ~OutputFile();

  // Creates the file `name`, replacing one of that name, as `writing` says.
  void Create(const std::string& name, Writing writing = Writing::kInPlace);
  // Creates the new file `name`; false when its name is taken.
  bool CreateNew(const std::string& name);
  // Room for `size` more bytes; returns where they go.
  char* Reserve(std::size_t size) {
    if (buffer_.size() - used_ < size) {
      Flush();
      if (buffer_.size() < size) buffer_.resize(size);
    }
    return buffer_.data() + used_;
  }
  // Takes the bytes written at Reserve() up to `end`.
  void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Append(std::string_view text);
  // Writes what the buffer holds to the file.
  void Flush();
  // Flush(), then closes the file; one written whole takes its name.
  void Close();

 private:
  // Closes a file still open, dropping one being written whole.
  void Abandon();

  Platform& platform_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  FileHandle file_ = kNoFile;
  Writing writing_ = Writing::kInPlace;
  std::string name_;
};

}  // namespace pluv
