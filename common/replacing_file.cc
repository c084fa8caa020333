#include "replacing_file.h"

#include "failure.h"

namespace pluv {

namespace {

// How many temporary names are tried before the folder counts as full of them.
constexpr int kTemporaryNames = 1000;

}  // namespace

ReplacingFile::ReplacingFile(Platform& platform, std::size_t buffer_size)
    : platform_(platform), buffer_size_(buffer_size) {}

ReplacingFile::~ReplacingFile() {
  if (temporary_.empty()) return;
  out_.reset();  // closed first: Windows removes no open file
  platform_.RemoveFile(temporary_);
}

void ReplacingFile::Create(const std::string& target) {
  CheckFileName(target);
  // Through a link the file it leads to is replaced, beside which the
  // temporary file lies; the link stays.
  if (const IoCode code = platform_.ResultFile(target, &target_); code != 0) throw EInOutError(code, target);
  out_.emplace(platform_, buffer_size_);
  for (int n = 1; n <= kTemporaryNames; ++n) {
    const std::string name = target_ + ".~" + std::to_string(n) + ".tmp";
    try {
      if (out_->CreateNew(name)) {
        temporary_ = name;
        return;
      }
    } catch (const EInOutError& e) {
      // The target's folder is missing or may not be written: the message
      // names what the user typed.
      throw EInOutError(e.code(), target);
    }
  }
  throw EInOutError(kFileExists, target);
}

void ReplacingFile::Commit() {
  out_->Close();
  const IoCode code = platform_.RenameFile(temporary_, target_);
  if (code != 0) throw EInOutError(code, target_);
  temporary_.clear();
}

}  // namespace pluv
