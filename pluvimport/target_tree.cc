#include "pluvimport/target_tree.h"

#include <algorithm>

#include "common/failure.h"
#include "common/platform.h"
#include "pluvimport/report.h"
#include "pluvimport/rw_check.h"

namespace pluv {

TargetTree::TargetTree(std::string data_path, Method method)
    : data_path_(std::move(data_path)), method_(method) {}

void TargetTree::CheckDataPath() const {
  // The period tools read no product whose full name is longer than they
  // take: a data path that long is refused before anything is read.
  const std::string longest = data_path_ + ProductPathPattern();
  if (Characters(longest) > kMaxFileNameLength) {
    throw EInOutError(kPathNotFound, PrintableName(longest) + " (länger als " +
                                         std::to_string(kMaxFileNameLength) + " Zeichen)");
  }
  const std::string folder = DataPathFolder(data_path_);
  if (folder.empty()) return;  // the working folder
  CheckFolder(folder, data_path_);
}

void TargetTree::RemoveLeftovers() const {
  const std::string base = DataPathFolder(data_path_);
  const std::string prefix = data_path_.substr(base.size());
  for (const std::string& year : FolderEntries(base)) {
    const std::string_view digits = std::string_view(year).substr(std::min(year.size(), prefix.size()));
    if (!year.starts_with(prefix) || digits.size() != 4 || !AllDigits(digits)) {
      continue;
    }
    for (const std::string& month : FolderEntries(base + year)) {
      if (month.size() != 2 || !AllDigits(month)) continue;
      const std::string folder = base + year + kDirSeparator + month + kDirSeparator;
      for (const std::string& name : FolderEntries(folder)) {
        if (name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix)) {
          RemoveIfLeftover(folder + name);
        }
      }
    }
  }
}

void TargetTree::MakeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folders_.count(folder) != 0) return;
  // folder is data_path YYYY/MM/: make the year, then the month.
  MakeFolderIfMissing(folder.substr(0, folder.size() - 4));
  MakeFolderIfMissing(folder);
  folders_.insert(folder);
}

std::string TargetTree::TemporaryName(const std::string& folder, const std::string& path) {
  unsigned long count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    count = ++temporary_count_;
  }
  return folder + std::string(kTemporaryPrefix) + std::string(BaseName(path)) + "-" +
         std::to_string(ProcessId()) + "-" + std::to_string(count) + std::string(kTemporarySuffix);
}

TargetTree::Placement TargetTree::Place(std::string_view stamp, std::string_view bytes,
                                        std::string* path) {
  const std::string folder = ProductFolder(data_path_, stamp);
  *path = folder + ProductFileName(stamp);
  if (Characters(*path) > kMaxFileNameLength) throw EInOutError(kPathNotFound, PrintableName(*path));
  MakeFolder(folder);
  // Another job or program may take the name first; then compare again.
  constexpr int kTries = 3;
  for (int tries = 0; tries < kTries; ++tries) {
    switch (CompareExisting(*path, bytes)) {
      case Existing::kSame: return Placement::kAlreadyThere;
      case Existing::kDifferent: return Placement::kConflict;
      case Existing::kNone: break;
    }
    if (WriteNew(folder, *path, bytes)) return Placement::kWritten;
  }
  return Placement::kConflict;  // the name keeps changing under this run
}

void TargetTree::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The month folders hold the names of the products; the year folders and
  // the data path's folder the names of the folders made.
  std::set<std::string> folders;
  for (const std::string& month : folders_) {
    folders.insert(month);
    folders.insert(month.substr(0, month.size() - 3));  // data path YYYY/
  }
  const std::string base = DataPathFolder(data_path_);
  folders.insert(base.empty() ? "." : base);
  for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace pluv
