#include "common/usage.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.h"
#include "memory_platform.h"

namespace pluv {
namespace {

const DialogueUsage kUsage{
    "pluvtest", "antw.txt", {"Fragt nach Jahr und Tag."}, "1.6.2016", {"2016", "1"}};

// The whole usage of kUsage, each line ended by CR LF.
const std::string kUsageText =
    "Aufruf: pluvtest             (fragt auf der Konsole)\r\n"
    "        pluvtest < antw.txt  (liest die Antworten aus der Datei)\r\n"
    "\r\n"
    "Fragt nach Jahr und Tag.\r\n"
    "\r\n"
    "Beispiel antw.txt (1.6.2016):\r\n"
    "2016\r\n"
    "1\r\n"
    "\r\n"
    "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.\r\n";

TEST(Usage, HelpOptionsAreExactlyTheseWords) {
  for (const char* arg : {"--help", "-h"}) EXPECT_TRUE(IsHelpOption(arg)) << arg;
  for (const char* arg : {"", "-", "--", "-H", "--Help", "-help", "--help=1", "-hh", "h", "help"}) {
    EXPECT_FALSE(IsHelpOption(arg)) << arg;
  }
  // "/?" only where the system has it as its own.
  EXPECT_EQ(IsHelpOption("/?"), std::string(kSystemHelpOption) == "/?");
}

TEST(Usage, WithoutArgumentsTheDialogueRunsAndNothingIsWritten) {
  MemoryPlatform platform;
  EXPECT_EQ(AnswerCommandLine(platform, {}, kUsage), std::nullopt);
  EXPECT_EQ(platform.output(), "");
  EXPECT_EQ(platform.errors(), "");
  EXPECT_EQ(platform.writes(), 0);
}

// A help option asks for the usage whatever stands beside it, as in every
// program of the family.
TEST(Usage, HelpOptionsWriteTheUsageOnStandardOutput) {
  const std::vector<std::string> calls[] = {{"--help"}, {"-h"}, {"-h", "--help"}, {"--help", "2016"}, {"-v", "--help"}};
  for (const std::vector<std::string>& args : calls) {
    MemoryPlatform platform;
    EXPECT_EQ(AnswerCommandLine(platform, args, kUsage), 0) << args[0];
    EXPECT_EQ(platform.output(), kUsageText);
    EXPECT_EQ(platform.errors(), "");
  }
}

TEST(Usage, AnyOtherArgumentIsAWrongCallOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  };
  const Case cases[] = {
      {{"x"}, "pluvtest: unbekanntes Argument \"x\""},
      {{""}, "pluvtest: unbekanntes Argument \"\""},
      {{"-v", "2016"}, "pluvtest: unbekanntes Argument \"-v\""},
      {{"Grüße"}, "pluvtest: unbekanntes Argument \"Grüße\""},
      // A name made to command the terminal stays one harmless line.
      {{"\x1b[2J\nx"}, "pluvtest: unbekanntes Argument \"\\x1B[2J\\x0Ax\""},
  };
  for (const Case& c : cases) {
    MemoryPlatform platform;
    EXPECT_EQ(AnswerCommandLine(platform, c.args, kUsage), kExitWrongCall) << c.complaint;
    EXPECT_EQ(platform.output(), "");
    EXPECT_EQ(platform.errors(), c.complaint + "\r\n" + kUsageText);
  }
}

TEST(Usage, HelpThatStandardOutputDoesNotTakeEndsWithStatus1) {
  MemoryPlatform platform;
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
