// What the three period tools share: the dialogue of the period and the
// paths, the walk over every hour of the period with its product, and the
// date texts of the result names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console.h"
#include "platform.h"

namespace pluv {

using Date = std::chrono::sys_days;

// The period as the user entered it.
struct Period {
  std::uint16_t Jahr = 0, Monat = 0, Tag = 0;  // the last answers to the date prompts
  Date datumZeitstart{};
  Date datumZeitende{};
  std::int32_t AnzahlTage = 0;  // whole days from start to end; the end is not visited
  // The hour HH of the first product read on the start date (stamped HH:50):
  // 0 for the tools' days; a day of another boundary begins later and ends
  // on the next date. The walk reads AnzahlTage times 24 hours from it.
  int first_hour = 0;
};

// The calendar date of year, month and day (years 1 to 9999, Gregorian);
// fails with EConvertError when there is no such date.
Date EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// What the end date of the period dialogue is.
enum class EndDate {
  kExcluded,  // the day after the last day read (the four tools)
  kIncluded,  // the last day read
};

// Asks for the start and the end date, then writes the summary of the period.
Period ReadPeriod(Console& console, Platform& platform, std::string_view start_question,
                  std::string_view end_question, EndDate end = EndDate::kExcluded);

// Writes the summary of a period: its start date and the end date as the
// user gave it (`bis`), in the user's short date form, its days, and the
// line with one blank.
void WritePeriodSummary(Console& console, Platform& platform, Date von, Date bis, std::int32_t AnzahlTage);

// The same for a period whose end date is the day after its last one.
void WritePeriodSummary(Console& console, Platform& platform, const Period& period);

// The data path and the target path, exactly as typed.
struct Paths {
  std::string Pfad;
  std::string ZielPfad;
};

// Asks for the data path and the target path.
Paths ReadPaths(Console& console);

// What every period tool is told, asked in the dialogue or given as options.
struct PeriodAnswers {
  Period period;
  Paths paths;
};

// The texts of a date in result names: the year without leading zeros,
// month and day in two digits.
struct DateParts {
  std::string Jahr, Monat, Tag;
};
DateParts FormatDateParts(Date date);

// The middle of a result name from the date texts of start and end:
// "20160601_20160630".
std::string PeriodNameText(const DateParts& A, const DateParts& E);

// The text of a threshold in a result name: its decimal text cut to four
// characters (12345 gives 1234, -4096 gives -409).
std::string ThresholdNameText(std::int32_t threshold);

// What a tool does with the product of one hour: `DateiName` is its full
// path, `stamp` the ten characters of its name after "raa01-rw_10000-"
// (YYMMDDHHmm from the year 1000 on).
using ProductAction = std::function<void(const std::string& DateiName, std::string_view stamp)>;
// Told the path of a product that will be handed to the action later, so
// that it can be made ready meanwhile; false when it cannot take it yet.
using LookAhead = std::function<bool(const std::string& next)>;
// Told of every hour of the period, in order, once it is done: whether it
// had a product (handed to the action) or not.
using HourDone = std::function<void(bool found)>;

// Visits every hour of the AnzahlTage days from the start date (from its
// first_hour on, and as many hours into the day after the end). For each it
// looks for the product of minute 50, else of minute 45, in the folder of
// the year and month below Pfad (joined with kDirSeparator), each as it is,
// else kept with gzip (its name and ".gz"); writes the path of the file
// found as a line and hands it to `action`, or writes "Fehler in: " and the
// path of the minute-45 product. Fails with kNoProductInPeriod after the
// last hour when no hour had a product (also when the period has no day),
// so that no result rests on no data.
// `look_ahead`, if given, is told the paths of the products found ahead of
// the current hour (up to a day ahead), in order and each once, before the
// hour's action, as long as it takes them (returns true); one it did not
// take is told again at the next hour. `hour_done`, if
// given, is told of each hour after its line and its action. On a
// terminal, standard error shows how far the walk has come (ProgressLine).
void EnumerateHourlyProducts(Console& console, Platform& platform, const Period& period,
                             const std::string& Pfad, const ProductAction& action,
                             const LookAhead& look_ahead = nullptr, const HourDone& hour_done = nullptr);

}  // namespace pluv
