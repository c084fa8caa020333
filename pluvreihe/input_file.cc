/*
 * Opens an input file through the Platform and reads it in 64 KiB blocks. The file can be read
 * whole with ReadAll, or as a std::streambuf through InputFileBuffer, which refills from
 * InputFile::Read each time its bytes run out. Every failure becomes an EInputError with the
 * printable name.
 */
#include "pluvreihe/input_file.h"

#include "common/failure.h"
#include "common/printable_name.h"

namespace pluv {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

InputFile::InputFile(Platform& platform, const std::string& name)
    : platform_(platform), shown_name_(PrintableName(name)) {
  // A name that FileExists refuses, such as a folder, is reported as not found before any open.
  if (!platform.FileExists(name)) {
    throw EInputError(shown_name_, InOutErrorMessage(kFileNotFound, name));
  }
  const IoCode code = platform.OpenForReading(name, &file_);
  if (code != 0) throw EInputError(shown_name_, InOutErrorMessage(code, shown_name_));
}

InputFile::~InputFile() {
  if (file_ != kNoFile) platform_.CloseFile(file_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  std::size_t got = 0;
  const IoCode code = platform_.ReadFile(file_, buffer, size, &got);
  if (code != 0) throw EInputError(shown_name_, InOutErrorMessage(code, shown_name_));
  return got;
}

std::string InputFile::ReadAll(std::size_t max_bytes) {
  std::string text;
  for (;;) {
    const std::size_t at = text.size();
    text.resize(at + kBlock);
    const std::size_t got = Read(text.data() + at, kBlock);
    text.resize(at + got);
    if (got == 0) return text;
    // The check comes after each block, so a file of exactly max_bytes passes, and a larger one is
    // read up to a block past the limit; the message rounds the MiB down.
    if (text.size() > max_bytes) {
      throw EInputError(shown_name_, "größer als " + std::to_string(max_bytes / (1024 * 1024)) + " MiB");
    }
  }
}

InputFileBuffer::InputFileBuffer(InputFile& file) : file_(file), block_(kBlock) {}

InputFileBuffer::int_type InputFileBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = file_.Read(block_.data(), block_.size());
  // Nothing read means the end of the file; the get area stays empty.
  if (got == 0) return traits_type::eof();
  setg(block_.data(), block_.data(), block_.data() + got);
  return traits_type::to_int_type(*gptr());
}

}  // namespace pluv
