// Trees whose products are kept with gzip, wholly or in part: every tool
// gives the same files as over the plain tree, and its transcript differs
// only in the names of the files read.
#include <filesystem>
#include <map>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;

// How a product is kept in a tree.
enum class Form { kPlain, kGzip, kTwoMembers };

struct TreeProduct {
  int month, day, hour, minute;
  rwgen::CellFunction cells;
  Form mixed;  // its form in the mixed tree
};

rwgen::CellFunction Seeded(int seed) {
  return [seed](int x, int y) { return static_cast<std::uint16_t>((x * 3 + y + seed * 101) % 300); };
}

// 31 May and 1 June 2016, across the turn of the month: hours with minute
// 50, with minute 45 alone, with both, with a folder named like a product.
const std::vector<TreeProduct>& Products() {
  static const std::vector<TreeProduct> products = {
      {5, 31, 0, 50, Seeded(1), Form::kGzip},
      {5, 31, 1, 45, Seeded(2), Form::kPlain},
      {5, 31, 2, 50, Seeded(3), Form::kTwoMembers},
      {5, 31, 2, 45, Seeded(4), Form::kGzip},  // never read beside minute 50
      {5, 31, 3, 45, rwgen::RainField(3), Form::kGzip},
      {5, 31, 4, 50, rwgen::RainField(4), Form::kPlain},
      {5, 31, 5, 50, rwgen::RainField(5), Form::kGzip},
      {5, 31, 23, 50, rwgen::RainField(23), Form::kGzip},
      {6, 1, 0, 50, rwgen::RainField(24), Form::kGzip},   // minute 50 packed, 45 plain
      {6, 1, 0, 45, rwgen::Ramp, Form::kPlain},
      {6, 1, 7, 45, rwgen::RainField(31), Form::kTwoMembers},
      {6, 1, 8, 50, Seeded(5), Form::kPlain},              // minute 50 plain and packed
      {6, 1, 22, 50, rwgen::RainField(46), Form::kGzip},
      {6, 2, 0, 50, Seeded(6), Form::kGzip},               // the end date: never read
  };
  return products;
}

class GzipTree : public PeriodToolTest {
 protected:
  // Lays the tree with every product plain, packed, or in its mixed form.
  void LayTree(const char* variant) {
    fs::remove_all(dir_ / "data");
    for (const TreeProduct& p : Products()) {
      const std::string bytes =
          rwgen::Product(rwgen::Header(rwgen::Stamp(2016, p.month, p.day, p.hour, p.minute)), p.cells);
      const Form form = std::string(variant) == "plain" ? Form::kPlain
                        : std::string(variant) == "packed" ? Form::kGzip
                                                         : p.mixed;
      Put(p, form, bytes);
    }
    // A folder named like minute 50 of 31 May, 3 o'clock, and like its .gz.
    fs::create_directories(DayDir(2016, 5) + rwgen::ProductName(2016, 5, 31, 3, 50));
    fs::create_directories(DayDir(2016, 5) + rwgen::ProductName(2016, 5, 31, 3, 50) + ".gz");
    if (std::string(variant) == "mixed") {
      // Beside the plain minute 50 of 1 June, 8 o'clock, a packed one of
      // other cells, which must not be read.
      Put({6, 1, 8, 50, rwgen::Zero, Form::kGzip}, Form::kGzip,
          rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 1, 8, 50)), rwgen::Zero));
    }
  }
  void Put(const TreeProduct& p, Form form, const std::string& bytes) {
    const std::string dir = DayDir(2016, p.month);
    fs::create_directories(dir);
    const std::string name = dir + rwgen::ProductName(2016, p.month, p.day, p.hour, p.minute);
    switch (form) {
      case Form::kPlain: rwgen::WriteFile(name, bytes); break;
      case Form::kGzip: rwgen::WriteFile(name + ".gz", rwgen::GzipMember(bytes)); break;
      case Form::kTwoMembers: rwgen::WriteFile(name + ".gz", rwgen::GzipMembers(bytes, 700'001)); break;
    }
  }
  // The results a run left in the folder (rasters, projection files,
  // lists), by name; they are removed.
  std::map<std::string, std::string> TakeResults() {
    std::map<std::string, std::string> results;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".asc" && extension != ".prj" && extension != ".txt") continue;
      results[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
      fs::remove(entry.path());
    }
    return results;
  }
};

// The transcript with ".gz" taken from the end of every line, and how many
// lines lost it.
std::pair<std::string, int> WithoutGz(const std::string& transcript) {
  std::string text = transcript;
  int count = 0;
  for (std::size_t at; (at = text.find(".gz\r\n")) != std::string::npos; ++count) text.erase(at, 3);
  return {text, count};
}

TEST_F(GzipTree, PeriodToolsGiveTheSameFilesOverPackedAndMixedTrees) {
  const std::string period = "2016\n5\n31\n2016\n6\n2\n";
  const std::map<std::string, std::string> answers = {
      {"pluvaccum", period + "data/\n\n"},
      {"pluvcount", period + "0\n50\n150\n300\n4095\ndata/\n\n"},
      {"pluvscan", period + "150\n352\n543\n259\n529\ndata/\n\n"},
  };
  // Products read from .gz files: all 11 read in the packed tree; in the
  // mixed tree all but 31 May 1 and 4 o'clock and 1 June 8 o'clock.
  const std::map<std::string, int> packed_reads = {{"packed", 11}, {"mixed", 8}};
  for (const auto& [program, input] : answers) {
    LayTree("plain");
    RunResult plain = Run(program, input);
    ASSERT_EQ(plain.status, 0) << program;
    const std::map<std::string, std::string> expected = TakeResults();
    ASSERT_FALSE(expected.empty());
    for (const char* variant : {"packed", "mixed"}) {
      LayTree(variant);
      RunResult run = Run(program, input);
      EXPECT_EQ(run.status, 0) << program << " " << variant;
      const auto [transcript, gz_lines] = WithoutGz(AfterBanner(run.output));
      EXPECT_EQ(transcript, AfterBanner(plain.output)) << program << " " << variant;
      EXPECT_EQ(gz_lines, packed_reads.at(variant)) << program << " " << variant;
      EXPECT_TRUE(TakeResults() == expected) << program << " " << variant;
    }
  }
}

TEST_F(GzipTree, PluvconvReadsThePackedProductWhenThePlainOneIsMissing) {
  const std::string product = "raa01-rw_10000-1606011250-dwd---bin";
  const std::string bytes = rwgen::Product(rwgen::HeaderWithHighBytes("1606011250"), rwgen::RainField(12));
  const std::string input = "16\n06\n01\n12\n50\n16\n06\n01\n12\n45\n";
  rwgen::WriteFile(dir_ / product, bytes);
  RunResult plain = Run("pluvconv", input);
  ASSERT_EQ(plain.status, 0);
  const std::map<std::string, std::string> expected = TakeResults();
  ASSERT_EQ(expected.size(), 2u);  // the raster and its projection file

  struct Case {
    const char* what;
    std::string file, bytes;
  };
  const Case cases[] = {
      {"packed", product + ".gz", rwgen::GzipMember(bytes)},
      {"in two members", product + ".gz", rwgen::GzipMembers(bytes, 100)},
  };
  fs::remove(dir_ / product);
  for (const Case& c : cases) {
    rwgen::WriteFile(dir_ / c.file, c.bytes);
    RunResult run = Run("pluvconv", input);
    EXPECT_EQ(run.status, 0) << c.what;
    const auto [transcript, gz_lines] = WithoutGz(AfterBanner(run.output));
    EXPECT_EQ(transcript, AfterBanner(plain.output)) << c.what;
    EXPECT_EQ(gz_lines, 1) << c.what;
    EXPECT_TRUE(TakeResults() == expected) << c.what;
  }
  // Beside the plain product a packed one of other cells is never read.
  rwgen::WriteFile(dir_ / product, bytes);
  rwgen::WriteFile(dir_ / (product + ".gz"), rwgen::GzipMember(rwgen::Product("X\x03", rwgen::Zero)));
  RunResult both = Run("pluvconv", input);
  EXPECT_EQ(AfterBanner(both.output), AfterBanner(plain.output));
  EXPECT_EQ(File("raa01-rw_10000-1606011250-dwd---asc.asc"), expected.at("raa01-rw_10000-1606011250-dwd---asc.asc"));
}

}  // namespace
}  // namespace pluv
