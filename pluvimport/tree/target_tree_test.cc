#include "pluvimport/tree/target_tree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "pluvimport/products/problem.h"
#include "rwgen.h"
#include "test_platform.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;
using Placement = TargetTree::Placement;

const std::string kStamp = "1606011250";
const std::string kProduct = rwgen::Product(rwgen::Header(kStamp), rwgen::Ramp);
const std::string kOther = rwgen::Product(rwgen::Header(kStamp), rwgen::Zero);

// The names in a folder, temporary ones included.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Tree : public testing::TestWithParam<TargetTree::Method> {
 protected:
  TempDir dir_;
  std::string data_ = dir_ / "rw/";
  std::string month_ = data_ + "2016/06/";
  std::string product_ = month_ + "raa01-rw_10000-1606011250-dwd---bin";
};

TEST_P(Tree, WritesOnceAndNeverReplaces) {
  fs::create_directory(data_);
  TargetTree tree(data_, TargetTree::Packing::kPlain, GetParam());
  tree.CheckDataPath();
  std::string path;
  EXPECT_EQ(tree.Place(kStamp, kProduct, &path), Placement::kWritten);
  EXPECT_EQ(path, product_);
  EXPECT_EQ(ReadWholeFile(path), kProduct);
  EXPECT_EQ(tree.Place(kStamp, kProduct, &path), Placement::kAlreadyThere);
  EXPECT_EQ(tree.Place(kStamp, kOther, &path), Placement::kConflict);
  EXPECT_EQ(ReadWholeFile(path), kProduct);
  tree.Finish();
  // Nothing but the product is left in its folder.
  EXPECT_EQ(Names(month_), std::vector<std::string>{"raa01-rw_10000-1606011250-dwd---bin"});
}

TEST_P(Tree, OneWinsWhenManyPlaceTheSameName) {
  fs::create_directory(data_);
  for (const std::string* second : {&kProduct, &kOther}) {
    fs::remove_all(data_ + "2016");
    TargetTree tree(data_, TargetTree::Packing::kPlain, GetParam());
    std::atomic<int> written = 0, there = 0, conflicts = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        std::string path;
        switch (tree.Place(kStamp, i % 2 == 0 ? kProduct : *second, &path)) {
          case Placement::kWritten: ++written; break;
          case Placement::kAlreadyThere: ++there; break;
          case Placement::kConflict: ++conflicts; break;
          case Placement::kOtherSeries: ADD_FAILURE() << "one series only"; break;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(written + there + conflicts, 8);
    EXPECT_EQ(conflicts, second == &kProduct ? 0 : 4);
    const std::string kept = ReadWholeFile(product_);
    EXPECT_TRUE(kept == kProduct || kept == kOther);
    EXPECT_EQ(Names(month_).size(), 1u);
  }
}

TEST_P(Tree, FailuresOfTheTreeAreReported) {
  // The data path's folder does not exist.
  TargetTree missing(dir_ / "none/", TargetTree::Packing::kPlain, GetParam());
  try {
    missing.CheckDataPath();
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.code(), kPathNotFound);
    EXPECT_EQ(e.message(), "Ungültiger Dateiname - " + dir_ / "none/");
  }
  // A file holds the place of the year folder.
  fs::create_directory(data_);
  rwgen::WriteFile(data_ + "2016", "not a folder");
  TargetTree tree(data_, TargetTree::Packing::kPlain, GetParam());
  std::string path;
  EXPECT_THROW(tree.Place(kStamp, kProduct, &path), EInOutError);
}

// A fetch makes its data path, with the folders above it; what stands in
// the way of one is left for CheckDataPath() to name.
TEST(TreeFolder, TheDataPathIsMadeWhenItIsMissing) {
  TempDir dir;
  EXPECT_TRUE(TargetTree(dir / "a/b/c/").MakeDataPath());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(TargetTree(dir / "a/b/c/").MakeDataPath());
  rwgen::WriteFile(dir / "datei", "x");
  EXPECT_FALSE(TargetTree(dir / "datei/rw/").MakeDataPath());
  fs::create_symlink(dir / "nirgends", dir / "link");
  TargetTree dangling(dir / "link/");
  EXPECT_FALSE(dangling.MakeDataPath());
  EXPECT_THROW(dangling.CheckDataPath(), EInOutError);
  EXPECT_FALSE(TargetTree("").MakeDataPath());  // the working folder
}

INSTANTIATE_TEST_SUITE_P(BothMethods, Tree,
                         testing::Values(TargetTree::Method::kUnnamedFile,
                                         TargetTree::Method::kTemporaryName),
                         [](const auto& info) {
                           return info.param == TargetTree::Method::kUnnamedFile ? "unnamed"
                                                                                 : "temporary_name";
                         });

// A product kept with gzip counts as the same only when the tools would
// read exactly its bytes from it.
TEST(Tree, PackedProductsAreJudgedAsTheToolsReadThem) {
  TempDir dir;
  const std::string member = rwgen::GzipMember(kProduct);
  std::string wrong_header_checksum = member.substr(0, 10) + "\x02\x00" + member.substr(10);
  wrong_header_checksum[3] = 0x02;  // a checksum of the header follows it: 0, wrong
  const std::pair<std::string, Existing> cases[] = {
      {member, Existing::kSame},
      {rwgen::GzipMembers(kProduct, 1000), Existing::kSame},
      {member + std::string(1000, '\0'), Existing::kSame},
      {member + std::string(3 << 19, '\0'), Existing::kSame},  // padded, within what the tools read
      {rwgen::GzipMember(kOther), Existing::kDifferent},
      {member.substr(0, member.size() - 1), Existing::kDifferent},
      {wrong_header_checksum, Existing::kDifferent},
      {member + std::string(3 << 20, '\0'), Existing::kDifferent},  // larger than the tools read
  };
  const std::string path = dir / "p.gz";
  for (const auto& [packed, existing] : cases) {
    rwgen::WriteFile(path, packed);
    EXPECT_EQ(ComparePacked(path, kProduct), existing) << packed.size();
  }
  EXPECT_EQ(ComparePacked(dir / "none.gz", kProduct), Existing::kNone);
}

TEST(Tree, LeftoversOfStoppedRunsGoButNotThoseOfRunningOnes) {
  TempDir dir;
  const std::string month = dir / "rw2016/06/";  // a data path without its final "/"
  fs::create_directories(month);
  const std::string stopped = month + ".pluvimport-raa01-rw_10000-1606011250-dwd---bin-99-1.part";
  const std::string running = month + ".pluvimport-raa01-rw_10000-1606011350-dwd---bin-98-1.part";
  const std::string other = month + ".keep.part";
  for (const std::string& name : {stopped, running, other}) rwgen::WriteFile(name, "partial");
  // What is no regular file under such a name is not this program's: left
  // alone, and never waited for (a FIFO without a writer).
  const std::string fifo = month + ".pluvimport-x.part";
  const std::string folder = month + ".pluvimport-y.part";
  const std::string link = month + ".pluvimport-z.part";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  fs::create_symlink(stopped, link);
  const int lock = ::open(running.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  TargetTree(dir / "rw").RemoveLeftovers();
  ::close(lock);
  EXPECT_FALSE(fs::exists(stopped));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other));
  for (const std::string& kept : {fifo, folder, link}) {
    EXPECT_TRUE(fs::symlink_status(kept).type() != fs::file_type::not_found) << kept;
  }
}

// The import's notes: kept whole in place of the one before, in a folder
// of their own that the leftovers of stopped runs are cleared from too.
TEST(Tree, NotesReplaceWholeAndLeaveNothingBehind) {
  TempDir dir;
  const std::string data = dir / "rw/";
  fs::create_directories(data);
  TargetTree tree(data);
  EXPECT_EQ(tree.Note("archive"), std::nullopt);
  tree.KeepNote("archive", "first\n");
  EXPECT_EQ(tree.Note("archive"), "first\n");
  tree.KeepNote("archive", std::string(10'000, 'x'));
  EXPECT_EQ(tree.Note("archive"), std::string(10'000, 'x'));
  const std::string notes = data + ".pluvimport/";
  EXPECT_EQ(Names(notes), std::vector<std::string>{"archive"});  // no temporary file left

  // What is no note under a note's name: none, and never waited for.
  ASSERT_EQ(::mkfifo((notes + "fifo").c_str(), 0600), 0);
  fs::create_directory(notes + "folder");
  rwgen::WriteFile(notes + "large", std::string(TargetTree::kMaxNoteBytes + 1, 'x'));
  for (const char* name : {"fifo", "folder", "large"}) EXPECT_EQ(tree.Note(name), std::nullopt) << name;
  // A folder under the name cannot be replaced: reported with its name,
  // nothing left; the run goes on.
  try {
    tree.KeepNote("folder", "x");
    ADD_FAILURE() << "kept";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.origin(), notes + "folder");
    EXPECT_EQ(e.problem().reason, kNoteNotKept);
  }

  // A stopped run's temporary note goes with the other leftovers.
  const std::string stopped = notes + ".pluvimport-00000063-00000001.part";
  rwgen::WriteFile(stopped, "partial");
  TargetTree(data).RemoveLeftovers();
  EXPECT_FALSE(fs::exists(stopped));
  EXPECT_EQ(tree.Note("archive"), std::string(10'000, 'x'));
  EXPECT_EQ(Names(notes), (std::vector<std::string>{"archive", "fifo", "folder", "large"}));
}

}  // namespace
}  // namespace pluv
