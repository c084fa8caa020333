/*
 * Tests FolderNames::Batch over a listing held in memory, and NextBatch over a real folder. Each
 * pass restarts the listing after the last name done. All names must come out once and sorted,
 * with each batch within its byte bound. A folder that does not exist must report its errno.
 */
#include "pluvimport/sources/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "test_platform.h"

namespace pluv {
namespace {

// A listing of names held in memory, in the order given.
class NamesListing : public FolderListing {
 public:
  explicit NamesListing(std::vector<std::string> names) : names_(std::move(names)) {}
  bool Next(std::string* name) override {
    // false at the end, with error_ left 0.
    if (at_ == names_.size()) return false;
    *name = names_[at_++];
    return true;
  }

 private:
  std::vector<std::string> names_;
  std::size_t at_ = 0;
};

// All batches of `names` listed in that order, each of at most `max_bytes`.
std::vector<std::vector<std::string>> Batches(const std::vector<std::string>& names, std::size_t max_bytes) {
  std::vector<std::vector<std::string>> batches;
  std::string last;
  bool more = true;
  while (more) {
    NamesListing listing(names);
    std::vector<std::string> batch;
    more = FolderNames::Batch(listing, batches.empty() ? nullptr : &last, max_bytes, &batch);
    if (batch.empty()) break;
    last = batch.back();
    batches.push_back(std::move(batch));
  }
  return batches;
}

TEST(FolderNames, BatchesTakeTheNamesInOrderWithinTheirBound) {
  std::vector<std::string> names;
  // 37 and 100 share no factor, so i = 0, 1, 2 gives 100, 137, 174, and so on. Every name from
  // name100 to name199 occurs once, out of order.
  for (int i = 0; i < 100; ++i) names.push_back("name" + std::to_string((i * 37) % 100 + 100));
  // NameBytes of a 7-character name.
  const std::size_t one = sizeof(std::string) + 8;  // "nameNNN" and its end
  for (const std::size_t max : {one, 7 * one, 100 * one, 1000 * one}) {
    const auto batches = Batches(names, max);
    std::vector<std::string> all;
    for (const auto& batch : batches) {
      // When max is below one name's bytes, one name still makes a batch.
      EXPECT_LE(batch.size(), std::max<std::size_t>(1, max / one));
      all.insert(all.end(), batch.begin(), batch.end());
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(all, sorted) << max;
  }
  // Seven names fit a batch, so 100 names need 100 / 7 rounded up, which is 15.
  EXPECT_EQ(Batches(names, 7 * one).size(), 15u);  // 100 names, 7 a batch
  EXPECT_TRUE(Batches({}, one).empty());
  // A name larger than the bound still makes a batch of its own.
  EXPECT_EQ(Batches({std::string(500, 'b'), "a"}, one).size(), 2u);
}

TEST(FolderNames, ReadsARealFolderInPasses) {
  TempDir dir;
  const std::string folder = dir / "quelle";
  std::filesystem::create_directory(folder);
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    names.push_back("raa01-rw_10000-16060100" + std::to_string(10 + i) + "-dwd---bin");
    std::ofstream(folder + "/" + names.back()) << i;
  }
  std::sort(names.begin(), names.end());
  // Each name is 35 characters, taking sizeof(std::string) + 36 bytes. Ten fit the bound and
  // eleven do not, so 50 names come in 5 passes.
  FolderNames folder_names(folder, 10 * (sizeof(std::string) + 40));
  std::vector<std::string> all, batch;
  int batches = 0;
  while (folder_names.NextBatch(&batch)) {
    all.insert(all.end(), batch.begin(), batch.end());
    ++batches;
  }
  EXPECT_EQ(all, names);
  EXPECT_EQ(batches, 5);
  EXPECT_EQ(folder_names.error(), 0);

  // ListFolder fails, and NextBatch gives false with the errno of opendir.
  FolderNames missing(dir / "fehlt", 1 << 20);
  EXPECT_FALSE(missing.NextBatch(&batch));
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace pluv
