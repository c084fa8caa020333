/*
 * Writes result files through one buffer. Create or CreateNew opens a file; Reserve with Commit,
 * or Append, fill the buffer; Flush writes it in one write; and Close flushes and ends the file. A
 * file written whole takes its name only at Close, while Abandon, run by Create and the
 * destructor, drops it.
 */
#include "output_file.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

namespace pluv {

OutputFile::OutputFile(Platform& platform, std::size_t buffer_size)
    : platform_(platform), buffer_(buffer_size) {}

OutputFile::~OutputFile() { Abandon(); }

void OutputFile::Abandon() {
  if (file_ == kNoFile) return;
  if (writing_ == Writing::kWhole) {
    platform_.DropWhole(file_);
  } else {
    platform_.CloseFile(file_);
  }
  file_ = kNoFile;
}

void OutputFile::Create(const std::string& name, Writing writing) {
  CheckFileName(name);
  // Any file still open is given up first, and what its buffer held is never written.
  Abandon();
  used_ = 0;
  writing_ = writing;
  IoCode code = writing == Writing::kWhole ? platform_.CreateWhole(name, &file_)
                                           : platform_.CreateForWriting(name, &file_);
  if (code != 0) throw EInOutError(code, name);
  name_ = name;
}

bool OutputFile::CreateNew(const std::string& name) {
  CheckFileName(name);
  if (file_ != kNoFile) {
    platform_.CloseFile(file_);
    file_ = kNoFile;
  }
  used_ = 0;
  IoCode code = platform_.CreateNewForWriting(name, &file_);
  if (code == kFileExists) return false;
  if (code != 0) throw EInOutError(code, name);
  name_ = name;
  return true;
}

void OutputFile::Append(std::string_view text) {
  while (!text.empty()) {
    // Pieces no larger than the buffer, so Reserve never has to grow it: 10000 bytes with a
    // 4096-byte buffer go in as 4096, 4096 and 1808.
    std::size_t n = std::min(text.size(), buffer_.size());
    char* at = Reserve(n);
    std::memcpy(at, text.data(), n);
    Commit(at + n);
    text.remove_prefix(n);
  }
}

void OutputFile::Flush() {
  if (used_ == 0) return;
  std::size_t size = used_;
  // Cleared before the write, so after a failed write a later Flush does not send the same bytes
  // again.
  used_ = 0;
  IoCode code = platform_.WriteFile(file_, buffer_.data(), size);
  if (code != 0) throw EInOutError(code, name_);
}

void OutputFile::Close() {
  Flush();
  FileHandle file = file_;
  // Cleared before closing, so if closing throws, Abandon finds no handle to close a second time.
  file_ = kNoFile;
  IoCode code = writing_ == Writing::kWhole ? platform_.PlaceWhole(file, name_) : platform_.CloseFile(file);
  if (code != 0) throw EInOutError(code, name_);
}

}  // namespace pluv
