#include "pluvimport/sources/folder_names.h"

#include <algorithm>
#include <cerrno>
#include <queue>

namespace pluv {

namespace {

// What a name takes in memory while it waits in a batch.
std::size_t NameBytes(const std::string& name) { return sizeof name + name.size() + 1; }

}  // namespace

bool FolderNames::Batch(FolderListing& listing, const std::string* after, std::size_t max_bytes,
                        std::vector<std::string>* batch) {
  // The largest name kept is on top, given up first when the batch is full.
  std::priority_queue<std::string> kept;
  std::size_t bytes = 0;
  bool more = false;
  std::string name;
  while (listing.Next(&name)) {
    if (after != nullptr && name <= *after) continue;
    if (!kept.empty() && name >= kept.top() && bytes + NameBytes(name) > max_bytes) {
      more = true;
      continue;
    }
    bytes += NameBytes(name);
    kept.push(std::move(name));
    while (kept.size() > 1 && bytes > max_bytes) {
      bytes -= NameBytes(kept.top());
      kept.pop();
      more = true;
    }
  }
  batch->clear();
  batch->reserve(kept.size());
  while (!kept.empty()) {
    batch->push_back(kept.top());
    kept.pop();
  }
  std::reverse(batch->begin(), batch->end());
  return more;
}

bool FolderNames::NextBatch(std::vector<std::string>* batch) {
  batch->clear();
  if (done_) return false;
  std::unique_ptr<FolderListing> listing = ListFolder(path_);
  if (!listing) {
    error_ = errno;
    done_ = true;
    return false;
  }
  const bool more = Batch(*listing, started_ ? &last_ : nullptr, max_bytes_, batch);
  started_ = true;
  done_ = !more;
  if (listing->error() != 0) {
    // What was listed is imported; the folder is reported as not read whole.
    error_ = listing->error();
    done_ = true;
  }
  if (batch->empty()) return false;
  last_ = batch->back();
  return true;
}

}  // namespace pluv
