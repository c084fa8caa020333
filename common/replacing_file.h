// A result file that appears whole or not at all: written under a
// temporary name beside its target and renamed into the target's place once
// complete, replacing a file of that name. A run that fails removes its
// temporary file and leaves the target as it was; so does one that is
// killed, but for the temporary file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "output_file.h"
#include "platform.h"

namespace pluv {

class ReplacingFile {
 public:
  ReplacingFile(Platform& platform, std::size_t buffer_size);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();

  // Creates the temporary file of `target`: the target's name and ".~N.tmp",
  // N the first number from 1 whose name is free, so that runs at once never
  // share one. A target that is a symbolic link stands for the file it
  // leads to. Fails as creating the target would, naming the target, and
  // when a folder, a FIFO or a device holds its name.
  void Create(const std::string& target);
  // Where the bytes go until Commit().
  OutputFile& out() { return *out_; }
  // Writes what is buffered, closes the temporary file and gives it the
  // target's name.
  void Commit();

  const std::string& temporary_name() const { return temporary_; }

 private:
  Platform& platform_;
  const std::size_t buffer_size_;
  std::optional<OutputFile> out_;
  std::string target_, temporary_;
};

}  // namespace pluv
