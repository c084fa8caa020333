// The README's examples, run as they stand: each tool's answer file is taken
// from the README, its paths pointed into a fresh folder that holds the
// demo's day, and what the tool prints and makes must be what the README
// shows beside it; each call with options must make what its dialogue
// makes; the loop over the months of a year runs in a shell (and in cmd
// under Wine, when the Windows programs are under test).
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;

// The README's example paths, and where they point in the test's folder.
const std::vector<std::pair<std::string, std::string>> kExamplePaths = {
    {"/archiv/rw/", "data/"}, {"/home/ich/ergebnisse/", "out/"}};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) {
    text.replace(p, from.size(), to);
  }
  return text;
}

// The first `count` fenced blocks after the README's paragraph that begins
// with `intro`, their example paths pointed into the test's folder.
std::vector<std::string> BlocksAfter(const std::string& intro, int count) {
  const std::string readme = ReadWholeFile(std::string(PLUV_SOURCE_DIR) + "/README.md");
  std::size_t at = readme.find("\n" + intro);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the README has no paragraph " << intro;
    return std::vector<std::string>(count);
  }
  std::vector<std::string> blocks;
  for (int i = 0; i < count; ++i) {
    const std::size_t open = readme.find("\n```", at);
    const std::size_t body = readme.find('\n', open + 1) + 1;
    const std::size_t close = readme.find("```\n", body);
    std::string block = readme.substr(body, close - body);
    for (const auto& [path, here] : kExamplePaths) block = ReplaceAll(block, path, here);
    blocks.push_back(block);
    at = close + 3;
  }
  return blocks;
}

// Lines as compared: without CR, the byte 3 that ends a header (terminals
// do not show it) and trailing blanks, with "\" as "/" (the Windows
// programs join paths with "\").
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text + "\n") {
    if (c == '\n') {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else if (c != '\r' && c != '\x03') {
      line += c == '\\' ? '/' : c;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Whether `shown` from line i on matches `actual` from line j on, a line
// "…" standing for any number of lines.
bool Matches(const std::vector<std::string>& shown, std::size_t i,
             const std::vector<std::string>& actual, std::size_t j) {
  if (i == shown.size()) return j == actual.size();
  if (shown[i] == "…") {
    for (std::size_t k = j; k <= actual.size(); ++k) {
      if (Matches(shown, i + 1, actual, k)) return true;
    }
    return false;
  }
  return j < actual.size() && shown[i] == actual[j] && Matches(shown, i + 1, actual, j + 1);
}

// Expects the console output `printed` to be what the README shows: the
// banner line (clock and locale) aside, and the dates of the period as
// the programs under test write them.
void ExpectShown(const std::string& shown_text, const std::string& printed, const std::string& what) {
  std::string shown_dates = ReplaceAll(shown_text, "06/01/16", TargetDate(2016, 6, 1));
  shown_dates = ReplaceAll(shown_dates, "06/02/16", TargetDate(2016, 6, 2));
  shown_dates = ReplaceAll(shown_dates, "06/30/16", TargetDate(2016, 6, 30));
  std::vector<std::string> shown = Lines(shown_dates);
  std::vector<std::string> actual = Lines(printed);
  if (!shown.empty() && shown[0] != "…" && !actual.empty()) {
    shown.erase(shown.begin());
    actual.erase(actual.begin());
  }
  EXPECT_TRUE(Matches(shown, 0, actual, 0)) << what << ": the README shows\n"
                                            << shown_text << "\nbut the program printed\n"
                                            << printed;
}

// The words of a command the README shows on one line (no quotes in them),
// as the programs under test take its paths.
std::vector<std::string> Words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(Native(word));
  return words;
}

// Runs the shell command `command` in `dir`; its exit status.
int Shell(const std::string& dir, const std::string& command) {
  return std::system(("cd '" + dir + "' && " + command).c_str());
}

class Readme : public PeriodToolTest {
 protected:
  // The demo's day: the rain field of every hour of 1 June 2016, hours 3
  // and 17 missing, hour 8 only at minute 45.
  void SetUp() override {
    for (int hour = 0; hour < 24; ++hour) {
      if (hour == 3 || hour == 17) continue;
      PutProduct(2016, 6, 1, hour, hour == 8 ? 45 : 50, rwgen::RainField(hour));
    }
    fs::create_directories(dir_ / "out");
  }
};

TEST_F(Readme, PeriodToolsPrintAndMakeWhatTheReadmeShows) {
  struct Case {
    std::string tool, intro;
    std::vector<std::string> results;  // under out/
  };
  const std::vector<Case> cases = {
      {"pluvaccum", "**`pluvaccum`**", {"Summe_20160601_20160602.asc", "Summe_20160601_20160602.prj"}},
      {"pluvcount",
       "**`pluvcount`**",
       {"Haeufigkeit_20160601_20160602_50.asc", "Haeufigkeit_20160601_20160602_100.asc",
        "Haeufigkeit_20160601_20160602_150.asc", "Haeufigkeit_20160601_20160602_300.asc",
        "Haeufigkeit_20160601_20160602_500.prj"}},
      {"pluvscan", "**`pluvscan`**", {"Ueberschr_20160601_20160602_150.txt"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> blocks = BlocksAfter(c.intro, 2);
    const RunResult run = Run(c.tool, blocks[0]);
    EXPECT_EQ(run.status, 0) << c.tool;
    ExpectShown(blocks[1], run.output, c.tool);
    for (const std::string& result : c.results) EXPECT_TRUE(Exists("out/" + result)) << c.tool << ": " << result;
  }

  // The list begins with the lines the README shows, CR LF ended.
  const std::string list_head = ReplaceAll(BlocksAfter("**`pluvscan`**", 3)[2], "\n", "\r\n");
  EXPECT_EQ(File("out/Ueberschr_20160601_20160602_150.txt").substr(0, list_head.size()), list_head);
  // The sum raster's six header lines, CR LF ended.
  std::string raster_head = BlocksAfter("The rasters are ESRI ASCII grids", 1)[0];
  raster_head = ReplaceAll(raster_head, "\n", "\r\n");
  EXPECT_EQ(File("out/Summe_20160601_20160602.asc").substr(0, raster_head.size()), raster_head);
}

// pluvdauer's command, its words as the shell splits them, over June, of
// which the tree holds the demo's day.
TEST_F(Readme, PluvdauerPrintsAndMakesWhatTheReadmeShows) {
  const std::vector<std::string> blocks = BlocksAfter("**`pluvdauer`**", 2);
  std::vector<std::string> words;
  std::string word;
  for (const char c : blocks[0] + " ") {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) words.push_back(Native(word));
      word.clear();
    } else {
      word += c;
    }
  }
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0], "pluvdauer");
  RunOptions options;
  options.args.assign(words.begin() + 1, words.end());
  const RunResult run = Run("pluvdauer", "", options);
  EXPECT_EQ(run.status, 0);
  ExpectShown("…\n" + blocks[1], run.output, "pluvdauer");
  for (const char* result : {"Max_24h_20160601_20160630.asc", "Zeit_24h_20160601_20160630.asc",
                             "Anzahl_24h_501_20160601_20160630.asc", "Max_72h_20160601_20160630.prj"}) {
    EXPECT_TRUE(Exists(std::string("out/") + result)) << result;
  }
}

TEST_F(Readme, PluvconvPrintsAndMakesWhatTheReadmeShows) {
  const std::vector<std::string> blocks = BlocksAfter("**`pluvconv`**", 3);
  const fs::path month = dir_ / "data/2016/06";
  const RunResult run = RunProgram("pluvconv", month.string(), blocks[0]);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  ExpectShown(blocks[1], run.output, "pluvconv");
  const std::string raster = "raa01-rw_10000-1606011250-dwd---asc.";
  EXPECT_TRUE(fs::exists(month / (raster + "asc")));
  EXPECT_TRUE(fs::exists(month / (raster + "prj")));

  // With options from another folder: the same raster in the folder of --ziel.
  const std::vector<std::string> words = Words(blocks[2]);
  ASSERT_EQ(words.at(0), "pluvconv");
  RunOptions options;
  options.args.assign(words.begin() + 1, words.end());
  const RunResult with_options = RunProgram("pluvconv", dir_.path(), "", options);
  EXPECT_EQ(with_options.status, 0) << with_options.output << with_options.errors;
  EXPECT_EQ(File("out/" + raster + "asc"), ReadWholeFile((month / (raster + "asc")).string()));
  EXPECT_EQ(File("out/" + raster + "prj"), kProjectionFile);
}

TEST_F(Readme, CallsWithOptionsMakeWhatTheirDialoguesMake) {
  struct Case {
    std::string tool, intro;
    int block;  // the call with options among the blocks after the intro
  };
  const Case cases[] = {
      {"pluvaccum", "**`pluvaccum`**", 2}, {"pluvcount", "**`pluvcount`**", 2}, {"pluvscan", "**`pluvscan`**", 3}};
  for (const Case& c : cases) {
    const std::vector<std::string> blocks = BlocksAfter(c.intro, c.block + 1);
    Empty(dir_ / "out");
    const RunResult dialogue = Run(c.tool, blocks[0]);
    const std::map<std::string, std::string> made = FilesBelow(dir_ / "out");
    Empty(dir_ / "out");
    const std::vector<std::string> words = Words(blocks[c.block]);
    ASSERT_EQ(words.at(0), c.tool);
    RunOptions options;
    options.args.assign(words.begin() + 1, words.end());
    const RunResult with_options = Run(c.tool, "", options);
    EXPECT_EQ(dialogue.status, 0) << c.tool;
    EXPECT_EQ(with_options.status, 0) << c.tool;
    EXPECT_EQ(AfterBanner(with_options.output), WithoutQuestions(dialogue.output)) << c.tool;
    EXPECT_FALSE(made.empty()) << c.tool;
    EXPECT_TRUE(FilesBelow(dir_ / "out") == made) << c.tool;
  }
}

#ifdef PLUV_REIHE
// pluvreihe's example: the catchment file the README shows, its command as
// it stands, what it prints and the lines its series begins with; the
// list of gauges it shows is one pluvreihe takes.
TEST_F(Readme, PluvreihePrintsAndMakesWhatTheReadmeShows) {
  rwgen::WriteFile(dir_ / "gebiete.geojson", BlocksAfter("**A catchment file from a GIS.**", 2)[1]);
  const std::vector<std::string> blocks = BlocksAfter("**One command**", 3);
  const std::vector<std::string> words = Words(blocks[0]);
  ASSERT_EQ(words.at(0), "pluvreihe");
  RunOptions options;
  options.args.assign(words.begin() + 1, words.end());
  const RunResult run = Run("pluvreihe", "", options);
  EXPECT_EQ(run.status, 0);
  ExpectShown(blocks[1], run.output, "pluvreihe");
  const std::string head = ReplaceAll(blocks[2], "\n", "\r\n");
  EXPECT_EQ(File("out/reihe.csv").substr(0, head.size()), head);

  rwgen::WriteFile(dir_ / "pegel.csv", BlocksAfter("**Gauges**", 1)[0]);
  options.args = {"--von", "2016-06-01", "--bis", "2016-06-01", "--punkte", "pegel.csv", Native("data/"), "pegel-reihe.csv"};
  const RunResult gauges = Run("pluvreihe", "", options);
  EXPECT_EQ(gauges.status, 0) << gauges.output;
  EXPECT_TRUE(File("pegel-reihe.csv").starts_with("zeit,Altenahr,\"Bliesheim, Erft\"\r\n"));
}
#endif

// The loop over the months of a year: June, the demo's month, is summed as
// the dialogue sums it; the other months have no product and make nothing.
TEST_F(Readme, EveryMonthOfAYear) {
  fs::create_directories(dir_ / "june");
  const RunResult june = Run("pluvaccum", "2016\n6\n1\n2016\n7\n1\ndata/\njune/\n");
  ASSERT_EQ(june.status, 0);
  const std::map<std::string, std::string> expected = FilesBelow(dir_ / "june");

  // In a shell, with the programs of this machine.
  rwgen::WriteFile(dir_ / "months.sh", BlocksAfter("**Every month of a year**", 1)[0]);
  const std::string bin = PLUV_BIN_DIR;
  Shell(dir_.path(), "PATH='" + bin + "':\"$PATH\" sh months.sh >months.log 2>&1");
  EXPECT_TRUE(FilesBelow(dir_ / "out") == expected) << File("months.log");
  if (!TargetIsWindows()) return;

  // In cmd under Wine, as a .bat file, with the Windows programs and the
  // README's Windows paths pointed into the test's folder.
  Empty(dir_ / "out");
  std::string line = BlocksAfter("**Every month of a year**", 3)[2];
  line = ReplaceAll(ReplaceAll(line, "d:\\rw-format\\", "data\\"), "d:\\ergebnisse\\", "out\\");
  std::string batch;  // a .bat file doubles the % of its variables
  for (char c : line) batch += c == '%' ? std::string("%%") : std::string(1, c);
  rwgen::WriteFile(dir_ / "months.bat", batch);
  const char* windows_bin = std::getenv("PLUV_BIN_DIR");
  const char* wine = std::getenv("PLUV_WINE");
  ASSERT_TRUE(windows_bin != nullptr && wine != nullptr);
  Shell(dir_.path(), "WINEDEBUG=-all WINEPATH='" + NativeAbsolute(windows_bin) + "' '" + wine +
                         "' cmd /c months.bat >months.log 2>&1");
  EXPECT_TRUE(FilesBelow(dir_ / "out") == expected) << File("months.log");
}

}  // namespace
}  // namespace pluv
