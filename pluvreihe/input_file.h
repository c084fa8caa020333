// The input files of a run (areas, points, a mask), read through the
// platform in blocks; every failure is an EInputError that names the file
// as it was typed.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

class InputFile {
 public:
  // Opens `name`; fails when it is no file (a folder, a FIFO) or cannot be opened.
  InputFile(Platform& platform, const std::string& name);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads at most `size` bytes; 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t size);
  // The rest of the file; fails when it has more than `max_bytes`.
  std::string ReadAll(std::size_t max_bytes);

  // The name as a report line shows it.
  const std::string& shown_name() const { return shown_name_; }

 private:
  Platform& platform_;
  FileHandle file_ = kNoFile;
  std::string shown_name_;
};

// A file as a stream of characters, block after block (for a parser that
// reads from a std::istream).
class InputFileBuffer : public std::streambuf {
 public:
  explicit InputFileBuffer(InputFile& file);

 protected:
  int_type underflow() override;

 private:
  InputFile& file_;
  std::vector<char> block_;
};

}  // namespace pluv
