// The entries of a source folder in name order, read in batches of bounded
// memory: a folder of any size is listed in passes, each keeping only the
// next names after the last one done.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pluv {

// One pass over the entries of a folder, in the order the system gives
// them, without "." and "..".
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // The next entry's name; false after the last one, or when the listing
  // failed on the way.
  virtual bool Next(std::string* name) = 0;
  // The errno of a listing that failed on the way, else 0.
  int error() const { return error_; }

 protected:
  int error_ = 0;
};

// Lists the folder `path`; null when it cannot be read (errno tells why).
std::unique_ptr<FolderListing> ListFolder(const std::string& path);

// The names of a folder in name order, batch after batch.
class FolderNames {
 public:
  // Names of at most `max_bytes` in memory (but at least one) per batch.
  FolderNames(std::string path, std::size_t max_bytes) : path_(std::move(path)), max_bytes_(max_bytes) {}

  // The next batch, in name order, after the names of the earlier ones; false
  // when none is left, or when the folder cannot be read (error() says why).
  bool NextBatch(std::vector<std::string>* batch);
  // The errno of a folder that could not be read, else 0.
  int error() const { return error_; }

  // A batch from `listing`: its smallest names above `after` (all when null)
  // of at most `max_bytes`; true when the listing holds more above them.
  static bool Batch(FolderListing& listing, const std::string* after, std::size_t max_bytes,
                    std::vector<std::string>* batch);

 private:
  const std::string path_;
  const std::size_t max_bytes_;
  std::string last_;  // the last name of the last batch
  bool started_ = false, done_ = false;
  int error_ = 0;
};

}  // namespace pluv
