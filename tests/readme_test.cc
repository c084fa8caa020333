// The README's answer files, run as they stand: each tool's file is taken
// from the README, its paths pointed into a fresh folder, and the tool must
// end well and make the results the README's naming rules give.
#include <filesystem>

#include "period_tools.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;

// The fenced block after the README's paragraph that begins with `intro`,
// the paths of its example tree and target replaced by folders of the test.
std::string AnswerFile(const std::string& intro) {
  const std::string readme = ReadWholeFile(std::string(PLUV_SOURCE_DIR) + "/README.md");
  const std::size_t at = readme.find("\n" + intro);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the README has no paragraph " << intro;
    return "";
  }
  const std::size_t open = readme.find("```\n", at);
  const std::size_t close = readme.find("```\n", open + 4);
  std::string answers = readme.substr(open + 4, close - open - 4);
  for (const auto& [path, here] : {std::pair<std::string, std::string>{"/archiv/rw/", "data/"},
                                   {"/home/ich/ergebnisse/", "out/"}}) {
    for (std::size_t p = answers.find(path); p != std::string::npos; p = answers.find(path)) {
      answers.replace(p, path.size(), here);
    }
  }
  return answers;
}

rwgen::CellFunction Rain(int hour) {
  return [hour](int x, int y) { return static_cast<std::uint16_t>((x + 2 * y + 37 * hour) % 700); };
}

class Readme : public PeriodToolTest {
 protected:
  void SetUp() override {
    // A few hours of the README's June 2016; the others are missing.
    for (int hour : {0, 1, 2}) PutProduct(2016, 6, 1, hour, 50, Rain(hour));
    PutProduct(2016, 6, 30, 23, 50, Rain(23));
    fs::create_directories(dir_ / "out");
  }
};

TEST_F(Readme, PluvconvAnswerFile) {
  for (const auto& [day, hour] : {std::pair{3, 9}, std::pair{10, 20}}) {
    rwgen::WriteFile(dir_ / rwgen::ProductName(2014, 8, day, hour, 50),
                     rwgen::Product(rwgen::Header(rwgen::Stamp(2014, 8, day, hour, 50)), Rain(hour)));
  }
  const RunResult run = Run("pluvconv", AnswerFile("`pluvconv` (`konv.txt`)"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Exists("raa01-rw_10000-1408030950-dwd---asc.asc"));
  EXPECT_TRUE(Exists("raa01-rw_10000-1408102050-dwd---asc.asc"));
}

TEST_F(Readme, PeriodToolsAnswerFiles) {
  struct Case {
    std::string tool, intro;
    std::vector<std::string> results;  // under out/
  };
  const std::vector<Case> cases = {
      {"pluvaccum", "`pluvaccum` (`summe.txt`)", {"Summe_20160601_20160701.asc", "Summe_20160601_20160701.prj"}},
      {"pluvcount",
       "`pluvcount` (`haeufigkeit.txt`)",
       {"Haeufigkeit_20160601_20160701_50.asc", "Haeufigkeit_20160601_20160701_100.asc",
        "Haeufigkeit_20160601_20160701_150.asc", "Haeufigkeit_20160601_20160701_300.asc",
        "Haeufigkeit_20160601_20160701_500.asc"}},
      {"pluvscan", "`pluvscan` (`ueberschr.txt`)", {"Ueberschr_20160601_20160701_150.txt"}},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.tool, AnswerFile(c.intro));
    EXPECT_EQ(run.status, 0) << c.tool << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
    for (const std::string& result : c.results) EXPECT_TRUE(Exists("out/" + result)) << c.tool << ": " << result;
  }
}

}  // namespace
}  // namespace pluv
