/*
 * Turns a program's arguments into options, operands, a help flag and at most one complaint, and
 * builds on that result. TakeDays and TakePeriodOptions read --von and --bis from a parsed
 * CommandLine through Value. ParseDaySpan and ParseDay turn the typed days into Dates, and
 * PeriodOfDays or PeriodOfBoundedDays make the dialogue's Period from them. Failure is an empty
 * optional, with the reason written into the caller's complaint string where one is passed.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>

#include "console.h"
#include "failure.h"
#include "printable_name.h"
#include "product_tree.h"
#include "usage.h"

namespace pluv {

const std::string& CommandLine::Value(std::string_view name) const {
  // A function-local static, so the reference returned for an option not given stays valid after
  // the call; found values live as long as the CommandLine.
  static const std::string kNone;
  const auto at = options.find(name);
  return at == options.end() ? kNone : at->second;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, std::span<const KnownOption> known) {
  CommandLine line;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "/?" on Windows asks for help too, though it does not begin with "-".
    if (!options_end && IsHelpOption(arg)) {
      line.help = true;
      continue;
    }
    // An argument of one character or none, or one without a leading '-', is an operand, so "-"
    // alone is one; after "--" every argument is.
    if (options_end || arg.size() < 2 || !arg.starts_with('-')) {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (!line.complaint.empty()) continue;  // the first complaint is the one; help may still follow
    // The name runs up to the first '=', so "--bis=2016-06-02" looks up "--bis"; without '=' it is
    // the whole argument.
    const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
    const auto option = std::find_if(known.begin(), known.end(), [&](const KnownOption& o) { return o.name == name; });
    if (option == known.end()) {
      line.complaint = "unbekannte Option " + PrintableName(arg);
      continue;
    }
    std::string value;
    if (!option->takes_value) {
      if (name.size() < arg.size()) {
        line.complaint = std::string(name) + " nimmt keinen Wert";
        continue;
      }
    } else if (name.size() < arg.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      // The next argument becomes the value whatever it looks like, even "--" or "-h", and the ++i
      // keeps it from being read again as an operand or option.
      value = args[++i];
    } else {
      line.complaint = std::string(name) + " braucht einen Wert";
      continue;
    }
    // Assignment rather than insertion, so an option given twice keeps its last value.
    line.options[std::string(name)] = std::move(value);
  }
  return line;
}

std::optional<Date> ParseDay(std::string_view text) {
  // Only the exact shape JJJJ-MM-TT with digit fields gets through; four digits, at most 9999,
  // always fit the uint16_t that from_chars fills.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string_view year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
  if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return std::nullopt;
  const auto number = [](std::string_view digits) {
    std::uint16_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
  };
  // EncodeDate reports a day that does not exist, such as 2016-06-31, by throwing EConvertError,
  // which becomes no day here.
  try {
    return EncodeDate(number(year), number(month), number(day));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::optional<DaySpan> ParseDaySpan(const std::string& von, const std::string& bis, std::string* complaint) {
  if (von.empty() || bis.empty()) {
    *complaint = von.empty() && bis.empty() ? "--von und --bis fehlen" : "--von und --bis nur zusammen";
    return std::nullopt;
  }
  const std::optional<Date> first = ParseDay(von), last = ParseDay(bis);
  // The checks run in this order, so with both days wrong the complaint names --von; equal days
  // pass as a one-day span.
  if (!first) {
    *complaint = "--von braucht einen Tag als JJJJ-MM-TT: \"" + PrintableName(von) + "\"";
  } else if (!last) {
    *complaint = "--bis braucht einen Tag als JJJJ-MM-TT: \"" + PrintableName(bis) + "\"";
  } else if (*last < *first) {
    *complaint = "--bis liegt vor --von";
  } else {
    return DaySpan{*first, *last};
  }
  return std::nullopt;
}

namespace {

// The last day whose next day the dialogue takes as its end date.
constexpr std::chrono::sys_days kLastDay{std::chrono::year{9999} / 12 / 30};

}  // namespace

Period PeriodOfDays(const DaySpan& days) {
  Period period;
  period.datumZeitstart = days.first;
  // The end is the day after --bis, so AnzahlTage counts both ends: 2016-12-31 to 2016-12-31 gives
  // end 2017-01-01 and one day, and Jahr, Monat, Tag are 2017, 1, 1 of that end.
  period.datumZeitende = days.last + std::chrono::days{1};
  period.AnzahlTage = (period.datumZeitende - period.datumZeitstart).count();
  const std::chrono::year_month_day end{period.datumZeitende};
  period.Jahr = static_cast<std::uint16_t>(int(end.year()));
  period.Monat = static_cast<std::uint16_t>(unsigned(end.month()));
  period.Tag = static_cast<std::uint16_t>(unsigned(end.day()));
  return period;
}

std::string SeparatorComplaint(std::string_view what, std::string_view path) {
  if (EndsWithSeparator(path)) return "";
  return std::string(what) + " muss mit \"" + kDirSeparator + "\" enden: \"" + PrintableName(path) + "\"";
}

std::optional<DaySpan> TakeDays(const CommandLine& line, std::string* complaint) {
  const std::optional<DaySpan> days = ParseDaySpan(line.Value("--von"), line.Value("--bis"), complaint);
  if (!days) return std::nullopt;
  // Refusing a --bis after 9999-12-30 keeps the day after it, which PeriodOfDays makes the end
  // date, at 9999-12-31 at most.
  if (days->last > kLastDay) {
    *complaint = "--bis liegt nach 9999-12-30";
    return std::nullopt;
  }
  return days;
}

std::optional<int> ParseDayBoundary(std::string_view text) {
  if (text.size() != 5 || text.substr(2) != ":50" || !AllDigits(text.substr(0, 2))) return std::nullopt;
  const int hour = (text[0] - '0') * 10 + (text[1] - '0');
  if (hour > 23) return std::nullopt;
  return hour;
}

Period PeriodOfBoundedDays(const DaySpan& days, int boundary_hour) {
  Period period = PeriodOfDays(days);
  const int first = boundary_hour + 1;  // the stamp of the first product, on the date or the next
  // Boundary 23 gives first hour 24, so the start moves one day on and first_hour is 0; boundary 5
  // leaves the start and gives first_hour 6. End date and AnzahlTage stay as PeriodOfDays set
  // them.
  period.datumZeitstart += std::chrono::days{first / 24};
  period.first_hour = first % 24;
  return period;
}

std::optional<PeriodAnswers> TakePeriodOptions(const CommandLine& line, std::string* complaint) {
  const std::optional<DaySpan> days = TakeDays(line, complaint);
  if (!days) return std::nullopt;
  const std::vector<std::string>& operands = line.operands;
  // Every branch assigns *complaint, so the test below reads only what was written here; the
  // target path is checked only once the data path passes.
  if (operands.size() < 2) {
    *complaint = operands.empty() ? "Daten-Pfad und Ziel-Pfad fehlen" : "Ziel-Pfad fehlt";
  } else if (operands.size() > 2) {
    *complaint = "unbekanntes Argument \"" + PrintableName(operands[2]) + "\"";
  } else if (*complaint = SeparatorComplaint("Daten-Pfad", operands[0]); complaint->empty()) {
    *complaint = SeparatorComplaint("Ziel-Pfad", operands[1]);
  }
  if (!complaint->empty()) return std::nullopt;
  return PeriodAnswers{PeriodOfDays(*days), Paths{operands[0], operands[1]}};
}

std::optional<std::vector<std::int32_t>> ParseNumbers(std::string_view text, std::size_t count) {
  std::vector<std::int32_t> numbers;
  for (;;) {
    const std::size_t comma = text.find(',');
    std::string_view field = text.substr(0, comma);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    std::int32_t value = 0;
    // Counting before parsing refuses a surplus field at once: "1,2,3,4,5" with count 4 fails on
    // the fifth field, while too few fields ("1,2,3" for 4) fail after the loop.
    if (numbers.size() == count || !ParseNumberAnswer(field, &value)) return std::nullopt;
    numbers.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

}  // namespace pluv
