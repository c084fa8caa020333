/*
 * Table-driven checks of the command-line parsing: each case gives arguments or text and the exact
 * options, operands, complaint, help flag, days, period or numbers expected. A changed message or
 * rule shows as a failing case, tagged with its first argument or its text.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

using namespace std::chrono;

// --gzip is the only flag here, which lets a case give a flag a value; the others take one.
constexpr KnownOption kKnown[] = {{"--von"}, {"--bis"}, {"--gzip", false}};

TEST(CommandLine, OptionsValuesAndOperands) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string, std::less<>> options;
    std::vector<std::string> operands;
    std::string complaint;
    bool help = false;
  };
  // The cases show that an empty value after '=' is kept and that the later of two --von wins. "-"
  // and anything after "--" are operands, operands and help are still collected after the first
  // complaint, and a control character comes back escaped as \x1B.
  const std::vector<Case> cases = {
      {{"--von", "2016-06-01", "a/", "--bis=2016-06-02", "b/"},
       {{"--von", "2016-06-01"}, {"--bis", "2016-06-02"}}, {"a/", "b/"}, ""},
      {{"--gzip", "--von=", "x"}, {{"--gzip", ""}, {"--von", ""}}, {"x"}, ""},
      {{"--von", "1", "--von", "2"}, {{"--von", "2"}}, {}, ""},
      {{"--", "--von", "-"}, {}, {"--von", "-"}, ""},
      {{"-", "x"}, {}, {"-", "x"}, ""},
      {{"--weg", "x"}, {}, {"x"}, "unbekannte Option --weg"},
      {{"--gzip=ja"}, {}, {}, "--gzip nimmt keinen Wert"},
      {{"a/", "--bis"}, {}, {"a/"}, "--bis braucht einen Wert"},
      {{"--weg\x1b", "--help"}, {}, {}, "unbekannte Option --weg\\x1B", true},
      {{"a/", "-h"}, {}, {"a/"}, "", true},
      {{"--", "--help"}, {}, {"--help"}, ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args, kKnown);
    EXPECT_EQ(line.options, c.options) << c.args[0];
    EXPECT_EQ(line.operands, c.operands) << c.args[0];
    EXPECT_EQ(line.complaint, c.complaint) << c.args[0];
    EXPECT_EQ(line.help, c.help) << c.args[0];
  }
}

TEST(CommandLine, DaysOfAPeriod) {
  struct Case {
    std::string von, bis, complaint;
  };
  // 2016-06-31 has the right shape but does not exist; "+016-06-02" has the right length and
  // dashes but a sign in the year. After the refusals, the leap day 2016-02-29 and year 1 pass.
  const std::vector<Case> wrong = {
      {"", "", "--von und --bis fehlen"},
      {"2016-06-01", "", "--von und --bis nur zusammen"},
      {"2016-06-31", "2016-07-01", "--von braucht einen Tag als JJJJ-MM-TT: \"2016-06-31\""},
      {"2016-06-01", "1.6.2016", "--bis braucht einen Tag als JJJJ-MM-TT: \"1.6.2016\""},
      {"2016-06-01", "+016-06-02", "--bis braucht einen Tag als JJJJ-MM-TT: \"+016-06-02\""},
      {"2016-06-02", "2016-06-01", "--bis liegt vor --von"},
  };
  for (const Case& c : wrong) {
    std::string complaint;
    EXPECT_FALSE(ParseDaySpan(c.von, c.bis, &complaint));
    EXPECT_EQ(complaint, c.complaint);
  }
  std::string complaint;
  const std::optional<DaySpan> days = ParseDaySpan("2016-02-28", "2016-02-29", &complaint);
  ASSERT_TRUE(days);
  EXPECT_EQ(days->first, sys_days{2016y / 2 / 28});
  EXPECT_EQ(days->last, sys_days{2016y / 2 / 29});
  EXPECT_EQ(ParseDay("0001-01-01"), sys_days{1y / 1 / 1});
}

// The period the options give is the dialogue's with the day after --bis
// as its end date.
TEST(CommandLine, PeriodOfDaysEndsTheDayAfter) {
  // One last day of a year: the end date crosses into 2017, Jahr, Monat and Tag are those of the
  // end, and the span counts one day.
  const Period period = PeriodOfDays({sys_days{2016y / 12 / 31}, sys_days{2016y / 12 / 31}});
  EXPECT_EQ(period.datumZeitstart, sys_days{2016y / 12 / 31});
  EXPECT_EQ(period.datumZeitende, sys_days{2017y / 1 / 1});
  EXPECT_EQ(period.AnzahlTage, 1);
  EXPECT_EQ(period.Jahr, 2017);
  EXPECT_EQ(period.Monat, 1);
  EXPECT_EQ(period.Tag, 1);
}

// The options of a period tool give the dialogue's period and paths; the
// day after --bis must be one the dialogue takes.
TEST(CommandLine, PeriodOptions) {
  // Only the period options are known here, so each complaint below comes from TakeDays or
  // TakePeriodOptions rather than from an unknown option.
  constexpr KnownOption kTool[] = {kPeriodOptions[0], kPeriodOptions[1]};
  const std::string sep = kDirSeparator;
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  };
  // 9999-12-31 is a valid day but lies after the latest --bis of 9999-12-30; "b\n" shows up in the
  // complaint as b\x0A.
  const std::vector<Case> wrong = {
      {{"--von", "2016-06-01", "a/", "b/"}, "--von und --bis nur zusammen"},
      {{"--von", "9999-12-31", "--bis", "9999-12-31", "a/", "b/"}, "--bis liegt nach 9999-12-30"},
      {{"--von", "2016-06-01", "--bis", "2016-06-01"}, "Daten-Pfad und Ziel-Pfad fehlen"},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "a/"}, "Ziel-Pfad fehlt"},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "a/", "b/", "c"}, "unbekanntes Argument \"c\""},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "a", "b/"}, "Daten-Pfad muss mit \"" + sep + "\" enden: \"a\""},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "a/", "b\n"},
       "Ziel-Pfad muss mit \"" + sep + "\" enden: \"b\\x0A\""},
  };
  for (const Case& c : wrong) {
    std::string complaint;
    EXPECT_FALSE(TakePeriodOptions(ParseCommandLine(c.args, kTool), &complaint)) << c.complaint;
    EXPECT_EQ(complaint, c.complaint);
  }
  std::string complaint;
  // Options may follow operands, "/" alone is a data path, and "--" lets "-b/" be the target path;
  // 9999-12-01 to 9999-12-30 is the latest span accepted, 30 days ending 9999-12-31.
  const std::optional<PeriodAnswers> answers = TakePeriodOptions(
      ParseCommandLine({"--bis=9999-12-30", "/", "--von", "9999-12-01", "--", "-b/"}, kTool), &complaint);
  ASSERT_TRUE(answers) << complaint;
  EXPECT_EQ(answers->period.datumZeitende, sys_days{9999y / 12 / 31});
  EXPECT_EQ(answers->period.AnzahlTage, 30);
  EXPECT_EQ(answers->paths.Pfad, "/");
  EXPECT_EQ(answers->paths.ZielPfad, "-b/");
}

TEST(CommandLine, NumbersOfAnOption) {
  struct Case {
    std::string text;
    std::size_t count;
    std::optional<std::vector<std::int32_t>> numbers;
  };
  // ParseNumberAnswer takes "$10" as 16 and "0x1F" as 31. The smallest int32 passes and one past
  // the largest fails, and wrong counts, empty fields, a trailing comma, decimals and units all
  // give none.
  const std::vector<Case> cases = {
      {"50,100,150,300,500", 5, std::vector<std::int32_t>{50, 100, 150, 300, 500}},
      {" 1, $10 ,-3,\t0x1F\t,12345", 5, std::vector<std::int32_t>{1, 16, -3, 31, 12345}},
      {"7", 1, std::vector<std::int32_t>{7}},
      {"-2147483648", 1, std::vector<std::int32_t>{-2147483647 - 1}},
      {"2147483648", 1, std::nullopt},
      {"1,2,3", 4, std::nullopt},
      {"1,2,3,4,5", 4, std::nullopt},
      {"1,2,,4", 4, std::nullopt},
      {"1,2,3,", 3, std::nullopt},
      {"", 1, std::nullopt},
      {"1.5", 1, std::nullopt},
      {"15 mm", 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumbers(c.text, c.count), c.numbers) << c.text;
}

// "/?" asks for help where the system has it as its own, and nowhere is it
// taken after "--".
TEST(CommandLine, SystemHelpOption) {
  // "/?" gives help only where it is the system's own help option, and "-h" after "--" is an
  // operand, not a request for help.
  const CommandLine line = ParseCommandLine({"/?"}, kKnown);
  EXPECT_EQ(line.help, std::string(kSystemHelpOption) == "/?");
  EXPECT_FALSE(ParseCommandLine({"--", "-h"}, kKnown).help);
}

}  // namespace
}  // namespace pluv
