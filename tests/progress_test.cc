// The progress line of the period tools end to end: on a pseudo-terminal
// as standard error it tells how far the run has come and is cleared at
// the end; in a pipe there is none; standard output is the same either way.
#include <regex>
#include <string>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

// The texts drawn on the terminal and the blanks that cleared them, as the
// program wrote them between its carriage returns.
std::vector<std::string> Segments(const std::string& errors) {
  std::vector<std::string> segments;
  std::size_t at = 0;
  for (std::size_t cr; (cr = errors.find('\r', at)) != std::string::npos; at = cr + 1) {
    segments.push_back(errors.substr(at, cr - at));
  }
  segments.push_back(errors.substr(at));
  return segments;
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// What a terminal shows at the end of `stream`: its lines, each written
// over from its start after a carriage return.
std::vector<std::string> Screen(const std::string& stream) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : stream) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

class PeriodProgress : public PeriodToolTest {
 protected:
  void SetUp() override {
    for (int hour = 0; hour < 24; hour += 2) PutProduct(2016, 6, 1, hour, 50, rwgen::Ramp);
    PutProduct(2016, 6, 2, 5, 45, rwgen::Ramp);
    std::filesystem::create_directory(dir_ / "out");
  }
};

const std::pair<std::string, std::vector<std::string>> kCalls[] = {
    {"pluvaccum", {}},
    {"pluvcount", {"--schwellen", "1,10,100,1000,4000"}},
    {"pluvscan", {"--schwelle", "4000", "--fenster", "1,10,1,10"}},
};

TEST_F(PeriodProgress, LineOnATerminalNoneInAPipe) {
  if (TargetIsWindows()) GTEST_SKIP() << "Wine shows a Windows program no pseudo-terminal as a console";
  const std::regex drawn(R"(  2016-06-0[12]  Stunde \d+ von 48, \d+ Produkte?(, noch \d+:\d\d)? *)");
  for (const auto& [tool, own] : kCalls) {
    std::vector<std::string> args = own;
    args.insert(args.end(), {"--von", "2016-06-01", "--bis", "2016-06-02", "data/", "out/"});
    RunOptions quiet;
    quiet.args = args;
    const RunResult plain = RunProgram(tool, dir_.path(), "", quiet);
    EXPECT_EQ(plain.status, 0) << tool;
    EXPECT_EQ(plain.errors, "") << tool;

    RunOptions in_a_pipe = quiet;
    in_a_pipe.errors = Errors::kPipe;
    const RunResult piped = RunProgram(tool, dir_.path(), "", in_a_pipe);
    EXPECT_EQ(piped.status, 0) << tool;
    EXPECT_EQ(piped.errors, "") << tool;
    EXPECT_EQ(AfterBanner(piped.output), AfterBanner(plain.output)) << tool;

    RunOptions on_a_terminal = quiet;
    on_a_terminal.errors = Errors::kTerminal;
    const RunResult shown = RunProgram(tool, dir_.path(), "", on_a_terminal);
    EXPECT_EQ(shown.status, 0) << tool;
    EXPECT_EQ(AfterBanner(shown.output), AfterBanner(plain.output)) << tool;
    // The first hour is shown at once; every text a line of its own kind;
    // at the end the line is blanked and the cursor back at its start.
    const std::vector<std::string> segments = Segments(shown.errors);
    ASSERT_GE(segments.size(), 4u) << tool << ": " << shown.errors;
    EXPECT_EQ(segments[0], "");
    EXPECT_TRUE(segments[1].starts_with("  2016-06-01  Stunde 1 von 48, 1 Produkt")) << segments[1];
    std::size_t widest = 0;
    for (std::size_t i = 1; i + 2 < segments.size(); ++i) {
      EXPECT_TRUE(std::regex_match(segments[i], drawn)) << tool << ": " << segments[i];
      widest = std::max(widest, segments[i].find_last_not_of(' ') + 1);
    }
    EXPECT_TRUE(Blank(segments[segments.size() - 2]) && segments[segments.size() - 2].size() >= widest) << tool;
    EXPECT_EQ(segments.back(), "") << tool;
    EXPECT_EQ(Screen(shown.errors), std::vector<std::string>{""}) << tool;
  }
}

// Standard output on the same terminal: its lines are written where the
// progress line stood, which comes back below them; at the end the
// terminal shows standard output alone.
TEST_F(PeriodProgress, StandardOutputOnTheSameTerminalShowsThrough) {
  if (TargetIsWindows()) GTEST_SKIP() << "Wine shows a Windows program no pseudo-terminal as a console";
  RunOptions quiet;
  quiet.args = {"--von", "2016-06-01", "--bis", "2016-06-02", "data/", "out/"};
  const RunResult plain = RunProgram("pluvaccum", dir_.path(), "", quiet);
  RunOptions both = quiet;
  both.errors = Errors::kTerminal;
  both.output = Output::kErrors;
  const RunResult shown = RunProgram("pluvaccum", dir_.path(), "", both);
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.errors.find("\r  2016-06-01  Stunde 1 von 48, 1 Produkt"), std::string::npos);
  std::vector<std::string> expected = Screen(plain.output);
  std::vector<std::string> screen = Screen(shown.errors);
  ASSERT_FALSE(screen.empty());
  // The banner tells the time of the run.
  expected.erase(expected.begin());
  screen.erase(screen.begin());
  EXPECT_EQ(screen, expected);
}

}  // namespace
}  // namespace pluv
