/*
 * Lists a folder on POSIX with opendir and readdir, skipping "." and "..". A readdir failure is
 * recorded in error_.
 */
#include <dirent.h>

#include <cerrno>

#include "pluvimport/sources/folder_names.h"

namespace pluv {

namespace {

class PosixListing : public FolderListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir) {}
  // dir_ is never null: ListFolder returns null instead.
  ~PosixListing() override { ::closedir(dir_); }
  bool Next(std::string* name) override {
    for (;;) {
      // readdir gives null both at the end and on failure; only a changed errno tells a failure
      // apart.
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) {
        error_ = errno;
        return false;
      }
      const std::string_view found = entry->d_name;
      if (found == "." || found == "..") continue;
      name->assign(found);
      return true;
    }
  }

 private:
  DIR* dir_;
};

}  // namespace

std::unique_ptr<FolderListing> ListFolder(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  // errno from opendir stays set for FolderNames::NextBatch to read.
  if (dir == nullptr) return nullptr;
  return std::make_unique<PosixListing>(dir);
}

}  // namespace pluv
