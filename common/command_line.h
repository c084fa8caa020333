// The options of the programs that are called with them: "--name value" or
// "--name=value", flags without a value, operands, "--" before operands that
// begin with "-"; the days of a period (--von, --bis) as JJJJ-MM-TT; the
// period and the paths of a period tool, and lists of numbers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "period.h"

namespace pluv {

// An option a program takes: "--gzip" (a flag) or "--von" (with a value).
struct KnownOption {
  std::string_view name;
  bool takes_value = true;
};

// A command line taken apart.
struct CommandLine {
  // The options given, with their values ("" for a flag); the last of an
  // option given twice.
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> operands;
  bool help = false;       // a help option stood anywhere before "--"
  std::string complaint;   // why the line is not understood; "" when it is

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  // The value of `name`; "" when it was not given.
  const std::string& Value(std::string_view name) const;
};

// Takes `args` apart by `known`. An option not among them, or one without
// its value, is a complaint ("unbekannte Option --x", "--von braucht einen Wert").
CommandLine ParseCommandLine(const std::vector<std::string>& args, std::span<const KnownOption> known);

// A day as "JJJJ-MM-TT"; none for anything else (the period tools' rule of
// dates decides which days exist).
std::optional<Date> ParseDay(std::string_view text);

// The days --von and --bis, both included.
struct DaySpan {
  Date first{}, last{};
};

// The days of `von` and `bis` as typed; a complaint when one is missing or
// not a day, or when `bis` lies before `von`.
std::optional<DaySpan> ParseDaySpan(const std::string& von, const std::string& bis, std::string* complaint);

// The days of --von and --bis of `line` (ParseDaySpan), the day after
// --bis a date of the dialogue; none, and a complaint, when they are not.
std::optional<DaySpan> TakeDays(const CommandLine& line, std::string* complaint);

// The period of the dialogue that reads the hours of `days`: from its first
// day to the day after its last (which the dialogue does not visit), with
// the answers the dialogue would have been given. Its days hold the
// products stamped 00:50 to 23:50 of their dates.
Period PeriodOfDays(const DaySpan& days);

// The hour HH of a day boundary "HH:50" (00 to 23); none for anything else.
std::optional<int> ParseDayBoundary(std::string_view text);

// The period of `days` whose days run from the boundary HH:50 of their date
// to HH:50 of the next (UTC), HH being `boundary_hour`: the day dated D holds
// the products stamped D (HH+1):50 to D+1 HH:50.
Period PeriodOfBoundedDays(const DaySpan& days, int boundary_hour);

// "" for a path that ends with the system's separator, else the complaint
// `what` muss mit "/" enden: "path". A path on the command line, often in
// a script, is refused rather than joined to names without its separator
// (an empty one there is more likely an unset variable than the working
// folder).
std::string SeparatorComplaint(std::string_view what, std::string_view path);

// The options of every period tool: the first and the last day read.
inline constexpr KnownOption kPeriodOptions[] = {{"--von"}, {"--bis"}};

// The period of --von and --bis (PeriodOfDays) and the paths of the two
// operands DATENPFAD ZIELPFAD of `line`; none, and a complaint, when one is
// missing or wrong. The day after --bis must be a date of the dialogue.
std::optional<PeriodAnswers> TakePeriodOptions(const CommandLine& line, std::string* complaint);

// The `count` whole numbers of an option's value, separated by commas
// ("50,100,150"), each as the dialogue takes a number answer (blanks around
// it are passed over); none for anything else.
std::optional<std::vector<std::int32_t>> ParseNumbers(std::string_view text, std::size_t count);

}  // namespace pluv
