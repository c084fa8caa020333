/*
 * Tests usage.cc on a MemoryPlatform, which keeps standard output and standard error apart and
 * counts the writes. kUsage is a small tool usage and kUsageText the exact text UsageLines and
 * WriteHelp must give for it, so any change of layout or line end shows up as a mismatch. Taker
 * stands for a tool's option taker and records its calls and the year it accepted, so each test
 * can see whether AnswerCommandLine reached it. The cases cover no arguments, accepted options,
 * help, wrong calls, the body's form, a failing standard output and SystemPath.
 */
#include "common/usage.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.h"
#include "memory_platform.h"

namespace pluv {
namespace {

// Fields in ToolUsage order: tool, answer file, about, the options call with its continuation
// line, options_about, option rows, example, answer lines, options example.
const ToolUsage kUsage{
    "pluvtest",
    "antw.txt",
    {"Fragt nach Jahr und Tag."},
    {"--jahr JJJJ --tag T", "ORDNER"},
    {"Mit Optionen fragt pluvtest nicht."},
    {{"--jahr", "das Jahr"}, {"ORDNER", "endet mit /"}},
    "1.6.2016",
    {"2016", "1"},
    "--jahr 2016 --tag 1 a/",
};

// The whole usage of kUsage, each line ended by CR LF.
const std::string kUsageText =
    "Aufruf: pluvtest             (fragt auf der Konsole)\r\n"
    "        pluvtest < antw.txt  (liest die Antworten aus der Datei)\r\n"
    "        pluvtest --jahr JJJJ --tag T\r\n"
    "                 ORDNER\r\n"
    "\r\n"
    "Fragt nach Jahr und Tag.\r\n"
    "\r\n"
    "Mit Optionen fragt pluvtest nicht.\r\n"
    "  --jahr  das Jahr\r\n"
    "  ORDNER  endet mit /\r\n"
    "\r\n"
    "Beispiel antw.txt (1.6.2016):\r\n"
    "2016\r\n"
    "1\r\n"
    "Dasselbe mit Optionen:\r\n"
    "pluvtest --jahr 2016 --tag 1 a/\r\n"
    "\r\n"
    "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.\r\n";

// Only these two options are known; "-v" is refused by ParseCommandLine before Taker runs.
constexpr KnownOption kKnown[] = {{"--jahr"}, {"--tag"}};

// Takes the options of kUsage: a year of four digits and an operand.
struct Taker {
  // Set only when the line is accepted.
  std::string year;
  int calls = 0;
  std::string operator()(const CommandLine& line) {
    ++calls;
    // The year is checked first, so {"x"}, with no --jahr, gets the year complaint rather than the
    // operand one.
    if (line.Value("--jahr").size() != 4) return "--jahr braucht vier Ziffern";
    if (line.operands.size() != 1) return "ORDNER fehlt";
    year = line.Value("--jahr");
    return "";
  }
};

std::optional<int> Answer(MemoryPlatform& platform, const std::vector<std::string>& args, Taker& taker) {
  // std::ref makes the std::function call this taker, not a copy, so its calls and year are seen
  // by the test.
  return AnswerCommandLine(platform, args, kUsage, kKnown, std::ref(taker));
}

TEST(Usage, HelpOptionsAreExactlyTheseWords) {
  for (const char* arg : {"--help", "-h"}) EXPECT_TRUE(IsHelpOption(arg)) << arg;
  // Near misses of every kind, including the empty word, are not help.
  for (const char* arg : {"", "-", "--", "-H", "--Help", "-help", "--help=1", "-hh", "h", "help"}) {
    EXPECT_FALSE(IsHelpOption(arg)) << arg;
  }
  // "/?" only where the system has it as its own.
  EXPECT_EQ(IsHelpOption("/?"), std::string(kSystemHelpOption) == "/?");
}

TEST(Usage, WithoutArgumentsTheDialogueRunsAndNothingIsWritten) {
  MemoryPlatform platform;
  Taker taker;
  EXPECT_EQ(Answer(platform, {}, taker), std::nullopt);
  EXPECT_EQ(taker.calls, 0);
  EXPECT_EQ(platform.output(), "");
  EXPECT_EQ(platform.errors(), "");
  // No write at all, not even an empty one.
  EXPECT_EQ(platform.writes(), 0);
}

TEST(Usage, OptionsTakenRunTheToolAndNothingIsWritten) {
  MemoryPlatform platform;
  Taker taker;
  // --tag is not needed: Taker checks only the year and the operand.
  EXPECT_EQ(Answer(platform, {"--jahr=2016", "a/"}, taker), std::nullopt);
  EXPECT_EQ(taker.year, "2016");
  EXPECT_EQ(platform.writes(), 0);
  EXPECT_EQ(platform.errors(), "");
}

// A help option asks for the usage whatever stands beside it, as in every
// program of the family.
TEST(Usage, HelpOptionsWriteTheUsageOnStandardOutput) {
  // Help wins beside an operand or the unknown "-v", and Taker is never called.
  const std::vector<std::string> calls[] = {{"--help"}, {"-h"}, {"-h", "--help"}, {"--help", "2016"}, {"-v", "--help"}};
  for (const std::vector<std::string>& args : calls) {
    MemoryPlatform platform;
    Taker taker;
    EXPECT_EQ(Answer(platform, args, taker), 0) << args[0];
    EXPECT_EQ(taker.calls, 0);
    EXPECT_EQ(platform.output(), kUsageText);
    EXPECT_EQ(platform.errors(), "");
  }
}

TEST(Usage, AnyOtherCallIsAWrongCallOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  };
  const Case cases[] = {
      {{"x"}, "pluvtest: --jahr braucht vier Ziffern"},
      {{"--jahr", "2016"}, "pluvtest: ORDNER fehlt"},
      {{"-v", "2016"}, "pluvtest: unbekannte Option -v"},
      {{"--tag"}, "pluvtest: --tag braucht einen Wert"},
      // A name made to command the terminal stays one harmless line.
      {{"--\x1b[2J\nx"}, "pluvtest: unbekannte Option --\\x1B[2J\\x0Ax"},
  };
  for (const Case& c : cases) {
    MemoryPlatform platform;
    Taker taker;
    EXPECT_EQ(Answer(platform, c.args, taker), kExitWrongCall) << c.complaint;
    EXPECT_EQ(platform.output(), "");
    // The complaint comes first as one line, then the whole usage, all on standard error.
    EXPECT_EQ(platform.errors(), c.complaint + "\r\n" + kUsageText);
  }
}

// The body runs in the form of the call, after the start block; a wrong
// call runs nothing.
TEST(Usage, ToolCallRunsTheBodyInItsForm) {
  const StartBlock start{{"Titel"}};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string ran;
  };
  // {"a/"} has no year, so Taker refuses it: status 2 and the body does not run.
  const Case cases[] = {{{}, 0, "Dialog"}, {{"--jahr", "2016", "a/"}, 0, "Optionen"}, {{"a/"}, 2, ""}};
  for (const Case& c : cases) {
    MemoryPlatform platform;
    Taker taker;
    std::string ran;
    EXPECT_EQ(RunToolCall(platform, c.args, kUsage, kKnown, std::ref(taker), start,
                          [&](Console&, CallForm form) { ran = form == CallForm::kDialogue ? "Dialog" : "Optionen"; }),
              c.status);
    EXPECT_EQ(ran, c.ran);
    // The body writes nothing, so output ends with the start block's title only when the tool ran.
    EXPECT_EQ(platform.output().ends_with("Titel\r\n"), c.status == 0);
  }
}

TEST(Usage, HelpThatStandardOutputDoesNotTakeEndsWithStatus1) {
  MemoryPlatform platform;
  // Standard output refuses the write, so the status is 1 and nothing goes to standard error in
  // its place.
  platform.output_error = kDiskFull;
  EXPECT_EQ(WriteHelp(platform, UsageLines(kUsage)), 1);
  EXPECT_EQ(platform.errors(), "");
}

TEST(Usage, ExamplePathsWithTheSystemsSeparator) {
  EXPECT_EQ(SystemPath("/archiv/rw/"),
            std::string(kDirSeparator) + "archiv" + kDirSeparator + "rw" + kDirSeparator);
  EXPECT_EQ(SystemPath("rw"), "rw");
}

}  // namespace
}  // namespace pluv
