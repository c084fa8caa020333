/*
 * Gives the tests a platform whose file calls reach the real file system while everything else
 * comes from MemoryPlatform, plus helpers for scratch directories and for reading a tree back.
 * Each TestPlatform method builds a temporary SystemPlatform for that one call and returns its
 * result unchanged, so TestPlatform keeps no file state of its own. TempDir makes a unique
 * directory when built and deletes it with all its contents when destroyed. TreeFiles lets a test
 * compare what was written below such a directory against the expected contents.
 */
#include "test_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pluv {

bool TestPlatform::FileExists(const std::string& name) {
  return SystemPlatform().FileExists(name);
}
IoCode TestPlatform::OpenForReading(const std::string& name, FileHandle* file) {
  return SystemPlatform().OpenForReading(name, file);
}
IoCode TestPlatform::CreateForWriting(const std::string& name, FileHandle* file) {
  return SystemPlatform().CreateForWriting(name, file);
}
IoCode TestPlatform::CreateNewForWriting(const std::string& name, FileHandle* file) {
  return SystemPlatform().CreateNewForWriting(name, file);
}
IoCode TestPlatform::RenameFile(const std::string& from, const std::string& to) {
  return SystemPlatform().RenameFile(from, to);
}
IoCode TestPlatform::ResultFile(const std::string& name, std::string* file) {
  return SystemPlatform().ResultFile(name, file);
}
IoCode TestPlatform::RemoveFile(const std::string& name) { return SystemPlatform().RemoveFile(name); }
IoCode TestPlatform::ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t* got) {
  return SystemPlatform().ReadFile(file, buffer, size, got);
}
IoCode TestPlatform::WriteFile(FileHandle file, const void* data, std::size_t size) {
  return SystemPlatform().WriteFile(file, data, size);
}
IoCode TestPlatform::CloseFile(FileHandle file) { return SystemPlatform().CloseFile(file); }
IoCode TestPlatform::CreateWhole(const std::string& name, FileHandle* file) {
  return SystemPlatform().CreateWhole(name, file);
}
IoCode TestPlatform::PlaceWhole(FileHandle file, const std::string& name) {
  return SystemPlatform().PlaceWhole(file, name);
}
void TestPlatform::DropWhole(FileHandle file) { SystemPlatform().DropWhole(file); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pluv-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the created path. A test cannot go on
  // without its directory, hence the abort.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // When the file cannot be opened, nothing is copied and the result stays empty.
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> TreeFiles(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  // A missing root gives an empty map instead of the iterator throwing.
  if (!fs::exists(root)) return files;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
    if (entry->is_directory() && entry->path().filename() == ".pluvimport") {
      entry.disable_recursion_pending();
      continue;
    }
    // Keys are relative to root: root/a/b.txt becomes "a/b.txt".
    if (entry->is_regular_file()) files[fs::relative(entry->path(), root).string()] = ReadWholeFile(entry->path().string());
  }
  return files;
}

}  // namespace pluv
