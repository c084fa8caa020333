// The progress line of the period tools and pluvdauer end to end, called
// with options and in their dialogues: on a pseudo-terminal as standard
// error it tells how far the run has come and is cleared at the end; in a
// pipe there is none; standard output is the same either way.
// Wine takes the pseudo-terminal for a console and draws what a Windows
// program writes there with control sequences of its own: what the tests
// look at is what a terminal shows.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

// The texts drawn on the terminal, as written between carriage returns and
// control sequences; blanks that cleared a line are no text.
std::vector<std::string> Texts(const std::string& errors) {
  std::vector<std::string> texts;
  std::string text;
  for (std::size_t i = 0; i <= errors.size(); ++i) {
    const bool sequence = i < errors.size() && errors[i] == '\x1b';
    if (i == errors.size() || errors[i] == '\r' || sequence) {
      if (text.find_first_not_of(' ') != std::string::npos) texts.push_back(text);
      text.clear();
      if (sequence) i = errors.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (i == std::string::npos) break;
    } else {
      text.push_back(errors[i]);
    }
  }
  return texts;
}

// What a terminal shows at the end of `stream`: its lines, each written
// over from its start after a carriage return, and erased from the cursor
// on by the sequence ESC [ K; other control sequences change nothing here.
std::vector<std::string> Screen(const std::string& stream) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const char c = stream[i];
    if (c == '\x1b' && i + 1 < stream.size() && stream[i + 1] == '[') {
      const std::size_t end = stream.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (end == std::string::npos) break;
      if (stream[end] == 'K' && end == i + 2 && column < lines.back().size()) lines.back().resize(column);
      i = end;
    } else if (c == '\r') {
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

// True for a text of the line over June 2016's first two days (48 hours):
// "  2016-06-01  Stunde 5 von 48, 4 Produkte", maybe ", noch 0:12", then blanks.
bool IsProgressText(std::string_view text) {
  auto take = [&](std::string_view part) {
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
    return true;
  };
  auto number = [&] {
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    text.remove_prefix(digits);
    return digits > 0;
  };
  if (!take("  2016-06-0") || !(take("1") || take("2")) || !take("  Stunde ") || !number() || !take(" von 48, ") ||
      !number() || !take(" Produkt")) {
    return false;
  }
  take("e");
  if (take(", noch ") && !(number() && take(":") && number())) return false;
  return text.find_first_not_of(' ') == std::string_view::npos;
}

class PeriodProgress : public PeriodToolTest {
 protected:
  void SetUp() override {
    for (int hour = 0; hour < 24; hour += 2) PutProduct(2016, 6, 1, hour, 50, rwgen::Ramp);
    PutProduct(2016, 6, 2, 5, 45, rwgen::Ramp);
    std::filesystem::create_directory(dir_ / "out");
  }
};

// Each period tool over June 2016's first two days, called with options and
// asked in its dialogue.
struct Call {
  std::string tool;
  std::vector<std::string> options;  // besides --von, --bis and the paths
  std::string answers;
};
const Call kCalls[] = {
    {"pluvaccum", {}, "2016\n6\n1\n2016\n6\n3\ndata/\nout/\n"},
    {"pluvcount", {"--schwellen", "1,10,100,1000,4000"}, "2016\n6\n1\n2016\n6\n3\n1\n10\n100\n1000\n4000\ndata/\nout/\n"},
    {"pluvscan", {"--schwelle", "4000", "--fenster", "1,10,1,10"}, "2016\n6\n1\n2016\n6\n3\n4000\n1\n10\n1\n10\ndata/\nout/\n"},
    // Its dialogue's end date is the last day read.
    {"pluvdauer", {"--dauern", "1,3", "--schwellen", "3:100"}, "2016\n6\n1\n2016\n6\n2\n1,3\n3:100\ndata/\nout/\n"},
};

TEST_F(PeriodProgress, LineOnATerminalNoneInAPipe) {
  for (const auto& [tool, own, answers] : kCalls) {
    std::vector<std::string> args = own;
    args.insert(args.end(), {"--von", "2016-06-01", "--bis", "2016-06-02", Native("data/"), Native("out/")});
    for (const bool dialogue : {false, true}) {
      const std::string what = tool + (dialogue ? ", dialogue" : ", options");
      const std::string input = dialogue ? Native(answers) : "";
      RunOptions quiet;
      if (!dialogue) quiet.args = args;
      const RunResult plain = RunProgram(tool, dir_.path(), input, quiet);
      EXPECT_EQ(plain.status, 0) << what;
      EXPECT_EQ(plain.errors, "") << what;

      RunOptions in_a_pipe = quiet;
      in_a_pipe.errors = Errors::kPipe;
      const RunResult piped = RunProgram(tool, dir_.path(), input, in_a_pipe);
      EXPECT_EQ(piped.status, 0) << what;
      EXPECT_EQ(piped.errors, "") << what;
      EXPECT_EQ(AfterBanner(piped.output), AfterBanner(plain.output)) << what;

      RunOptions on_a_terminal = quiet;
      on_a_terminal.errors = Errors::kTerminal;
      const RunResult shown = RunProgram(tool, dir_.path(), input, on_a_terminal);
      EXPECT_EQ(shown.status, 0) << what;
      EXPECT_EQ(AfterBanner(shown.output), AfterBanner(plain.output)) << what;
      // The first hour is shown at once, every text is a line of its kind,
      // and at the end the terminal shows nothing, the cursor at the line's start.
      const std::vector<std::string> texts = Texts(shown.errors);
      ASSERT_FALSE(texts.empty()) << what << ": " << shown.errors;
      EXPECT_TRUE(texts[0].starts_with("  2016-06-01  Stunde 1 von 48, 1 Produkt")) << what << ": " << texts[0];
      for (const std::string& text : texts) EXPECT_TRUE(IsProgressText(text)) << what << ": " << text;
      EXPECT_EQ(Screen(shown.errors), std::vector<std::string>{""}) << what << ": " << shown.errors;
      EXPECT_EQ(shown.errors.find('\n'), std::string::npos) << what;
    }
  }
}

// Standard output on the same terminal: its lines are written where the
// progress line stood, which comes back below them; at the end the
// terminal shows standard output alone.
TEST_F(PeriodProgress, StandardOutputOnTheSameTerminalShowsThrough) {
  RunOptions quiet;
  quiet.args = {"--von", "2016-06-01", "--bis", "2016-06-02", Native("data/"), Native("out/")};
  const RunResult plain = RunProgram("pluvaccum", dir_.path(), "", quiet);
  RunOptions both = quiet;
  both.errors = Errors::kTerminal;
  both.output = Output::kErrors;
  const RunResult shown = RunProgram("pluvaccum", dir_.path(), "", both);
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.errors.find("  2016-06-01  Stunde 1 von 48, 1 Produkt"), std::string::npos);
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
