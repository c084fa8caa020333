// The tree of products below the data path, as the period tools read it:
// <data path>YYYY/MM/raa01-rw_10000-YYMMDDHHmm-dwd---bin. Products appear
// there whole or not at all, and a product already there is never replaced.
#pragma once

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace pluv {

class TargetTree {
 public:
  enum class Placement {
    kWritten,       // laid into the tree
    kAlreadyThere,  // the same bytes were there
    kConflict,      // other bytes (or something else) hold the name: left alone
  };
  // How a product gets its name: an unnamed file linked into place, or a
  // temporary name renamed into place (for file systems without the first).
  enum class Method { kUnnamedFile, kTemporaryName };
  // How new products are laid: as they are, or compressed with gzip under
  // their names with ".gz" (which the tools read in place).
  enum class Packing { kPlain, kGzip };

  explicit TargetTree(std::string data_path, Packing packing = Packing::kPlain,
                      Method method = Method::kUnnamedFile);

  // Fails with EInOutError when the folder the data path names does not
  // exist or is no folder.
  void CheckDataPath() const;
  // Removes the temporary files that stopped runs left in the month folders.
  void RemoveLeftovers() const;
  // Lays the whole product `bytes` with `stamp` into the tree in the
  // tree's form; `path` gets its full name. An hour holds one product in
  // either form: the product there in the other form counts as well. In
  // the gzip form, `packed` (a delivered gzip stream, may be empty) is laid
  // as it came when it holds exactly `bytes`. Safe from several threads.
  // Fails with EInOutError when the tree cannot be written (nothing
  // partial is left then).
  Placement Place(std::string_view stamp, std::string_view bytes, std::string* path,
                  std::string_view packed = {});
  // Makes the names of the products written so far durable.
  void Finish();

  // Names of temporary files begin with this; the period tools never look them up.
  static constexpr std::string_view kTemporaryPrefix = ".pluvimport-";
  static constexpr std::string_view kTemporarySuffix = ".part";

 private:
  void MakeFolder(const std::string& folder);
  // Writes a new file holding `bytes` and gives it the name `path`; false
  // when a file of that name appeared first.
  bool WriteNew(const std::string& folder, const std::string& path, std::string_view bytes);
  bool WriteUnnamed(const std::string& folder, const std::string& path, std::string_view bytes);
  bool WriteNamed(const std::string& folder, const std::string& path, std::string_view bytes);
  // O_DIRECT while the file system takes direct writes, else 0.
  int DirectFlag() const { return direct_ ? O_DIRECT : 0; }

  const std::string data_path_;
  const Packing packing_;
  std::mutex mutex_;  // guards what follows
  Method method_;
  std::set<std::string> folders_;  // made or checked in this run
  std::atomic<bool> direct_{true};
  unsigned long temporary_count_ = 0;
};

// What is at `path` compared with `bytes`.
enum class Existing { kNone, kSame, kDifferent };
Existing CompareExisting(const std::string& path, std::string_view bytes);
// The same for the gzip file at `path`, by what it inflates to (damaged or
// larger than `bytes`: different).
Existing ComparePacked(const std::string& path, std::string_view bytes);

}  // namespace pluv
