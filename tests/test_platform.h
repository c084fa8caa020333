// A platform for unit tests: the console and clock of MemoryPlatform, with
// the real files of the system.
#pragma once

#include <map>
#include <string>

#include "memory_platform.h"

namespace pluv {

class TestPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;

  bool FileExists(const std::string& name) override;
  IoCode OpenForReading(const std::string& name, FileHandle* file) override;
  IoCode CreateForWriting(const std::string& name, FileHandle* file) override;
  IoCode CreateNewForWriting(const std::string& name, FileHandle* file) override;
  IoCode RenameFile(const std::string& from, const std::string& to) override;
  IoCode ResultFile(const std::string& name, std::string* file) override;
  IoCode RemoveFile(const std::string& name) override;
  IoCode ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override;
  IoCode WriteFile(FileHandle file, const void* data, std::size_t size) override;
  IoCode CloseFile(FileHandle file) override;
  IoCode CreateWhole(const std::string& name, FileHandle* file) override;
  IoCode PlaceWhole(FileHandle file, const std::string& name) override;
  void DropWhole(FileHandle file) override;
};

// A fresh, empty directory for one test, removed with it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// Every regular file below `root` by its path there, with its bytes; but
// pluvimport's notes (.pluvimport/), which are no part of the tree.
std::map<std::string, std::string> TreeFiles(const std::string& root);

}  // namespace pluv
