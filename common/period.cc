#include "period.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "failure.h"
#include "gzip_file.h"
#include "product_tree.h"
#include "progress_line.h"

namespace pluv {

namespace {

using namespace std::chrono;

// `n` in decimal with a leading "0" below 10.
void AppendTwoDigits(std::string& text, unsigned n) {
  if (n < 10) text.push_back('0');
  text += std::to_string(n);
}

struct YearMonthDay {
  int year;
  unsigned month, day;
};

YearMonthDay Split(Date date) {
  const year_month_day ymd{date};
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day())};
}

Date ReadDate(Console& console, Period& period) {
  console.WritePrompt("Jahr (JJJJ): ");
  period.Jahr = static_cast<std::uint16_t>(console.ReadNumberAnswer());
  console.WritePrompt("Monat  (MM): ");
  period.Monat = static_cast<std::uint16_t>(console.ReadNumberAnswer());
  console.WritePrompt("Tag    (TT): ");
  period.Tag = static_cast<std::uint16_t>(console.ReadNumberAnswer());
  return EncodeDate(period.Jahr, period.Monat, period.Tag);
}

std::string ShortDate(Platform& platform, Date date) {
  const YearMonthDay d = Split(date);
  return platform.ShortDate(d.year, static_cast<int>(d.month), static_cast<int>(d.day));
}

}  // namespace

Date EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) throw EConvertError();
  const year_month_day_last last{std::chrono::year{year} / std::chrono::month{month} / std::chrono::last};
  if (day > unsigned(last.day())) throw EConvertError();
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
}

Period ReadPeriod(Console& console, Platform& platform, std::string_view start_question,
                  std::string_view end_question, EndDate end) {
  Period period;
  console.WriteLine(start_question);
  console.WriteBlankLine();
  period.datumZeitstart = ReadDate(console, period);
  console.WriteBlankLine();
  console.WriteLine(end_question);
  console.WriteBlankLine();
  const Date bis = ReadDate(console, period);
  // The walk stops before datumZeitende: an end date included is the day before it.
  period.datumZeitende = end == EndDate::kIncluded ? bis + days{1} : bis;
  period.AnzahlTage = (period.datumZeitende - period.datumZeitstart).count();
  WritePeriodSummary(console, platform, period.datumZeitstart, bis, period.AnzahlTage);
  return period;
}

void WritePeriodSummary(Console& console, Platform& platform, const Period& period) {
  WritePeriodSummary(console, platform, period.datumZeitstart, period.datumZeitende, period.AnzahlTage);
}

void WritePeriodSummary(Console& console, Platform& platform, Date von, Date bis, std::int32_t AnzahlTage) {
  console.WriteLine("Betrachteter Zeitraum:");
  console.WriteLine("  von Datum: " + ShortDate(platform, von));
  console.WriteLine("  bis Datum: " + ShortDate(platform, bis));
  console.WriteLine("Anzahl Tage: " + std::to_string(AnzahlTage));
  console.WriteBlankLine();
}

Paths ReadPaths(Console& console) {
  Paths paths;
  console.WritePrompt("Daten-Pfad für RW-Dateien (d:\\rw-format\\): ");
  paths.Pfad = console.ReadLineAnswer();
  console.WritePrompt("Daten-Pfad für Ergebnis-Datei (d:\\rw-format\\): ");
  paths.ZielPfad = console.ReadLineAnswer();
  console.WriteBlankLine();
  return paths;
}

DateParts FormatDateParts(Date date) {
  const YearMonthDay d = Split(date);
  DateParts parts{std::to_string(d.year), "", ""};
  AppendTwoDigits(parts.Monat, d.month);
  AppendTwoDigits(parts.Tag, d.day);
  return parts;
}

std::string PeriodNameText(const DateParts& A, const DateParts& E) {
  return A.Jahr + A.Monat + A.Tag + "_" + E.Jahr + E.Monat + E.Tag;
}

std::string ThresholdNameText(std::int32_t threshold) {
  return std::to_string(threshold).substr(0, 4);
}

namespace {

// Where the product of an hour was looked for: the file found, or the name
// of the minute-45 product when there is none.
struct HourProduct {
  Date day{};
  std::string DateiName;
  std::size_t stamp_at = 0;  // where the stamp begins in DateiName
  bool found = false;
};

// The hours of the period one after the other, each with its product.
class HourWalk {
 public:
  HourWalk(Platform& platform, const Period& period, const std::string& Pfad)
      : platform_(platform), Pfad_(Pfad), datumZeitcalc_(period.datumZeitstart),
        hours_left_(std::int64_t{std::max(period.AnzahlTage, 0)} * 24),
        i_Stunde_(static_cast<unsigned>(period.first_hour)) {}

  // Looks for the product of the next hour; false when all are done.
  bool Next(HourProduct* hour) {
    if (hours_left_ == 0) return false;
    if (!day_started_) StartDay();
    std::string& DateiName = hour->DateiName;
    hour->day = datumZeitcalc_;
    hour->found = false;
    for (std::string_view minute : kReadMinutes) {
      DateiName.assign(DatenPfad_).append(DateiName_1_);
      AppendTwoDigits(DateiName, i_Stunde_);
      DateiName.append(minute).append(kProductSuffix);
      // The product as it is, else kept with gzip.
      hour->found = platform_.FileExists(DateiName) ||
                    platform_.FileExists(DateiName.append(kGzipSuffix));
      if (hour->found) break;
      DateiName.resize(DateiName.size() - kGzipSuffix.size());
    }
    hour->stamp_at = DatenPfad_.size() + kProductPrefix.size();
    --hours_left_;
    if (++i_Stunde_ == 24) {
      i_Stunde_ = 0;
      datumZeitcalc_ += days{1};
      day_started_ = false;
    }
    return true;
  }

 private:
  // The folder of the day and the part of the names up to the day.
  void StartDay() {
    const DateParts day = FormatDateParts(datumZeitcalc_);
    DatenPfad_ = MonthFolder(Pfad_, day.Jahr, day.Monat);
    DateiName_1_.assign(kProductPrefix).append(StampYear(day.Jahr));
    DateiName_1_.append(day.Monat).append(day.Tag);
    day_started_ = true;
  }

  Platform& platform_;
  const std::string& Pfad_;
  Date datumZeitcalc_;
  std::int64_t hours_left_;  // hours still to visit
  unsigned i_Stunde_;
  bool day_started_ = false;  // the names of datumZeitcalc_ are made
  std::string DatenPfad_, DateiName_1_;
};

// How many hours ahead of the current one products are looked for.
constexpr std::size_t kLookAheadHours = 24;

}  // namespace

void EnumerateHourlyProducts(Console& console, Platform& platform, const Period& period,
                             const std::string& Pfad, const ProductAction& action,
                             const LookAhead& look_ahead, const HourDone& hour_done) {
  HourWalk walk(platform, period, Pfad);
  // The hours looked for and not yet done, a ring whose names keep their
  // room: the current hour first, then those looked for ahead of it.
  std::array<HourProduct, kLookAheadHours + 1> ahead;
  std::size_t first = 0, count = 0;
  auto at = [&](std::size_t i) -> HourProduct& { return ahead[(first + i) % ahead.size()]; };
  auto look_for_one_more = [&] {
    if (count == ahead.size() || !walk.Next(&at(count))) return false;
    ++count;
    return true;
  };
  bool product_read = false;
  // Hours before this place in the ring were told to look_ahead, or had no product.
  std::size_t told = 1;
  ProgressLine progress(platform, std::int64_t{std::max(period.AnzahlTage, 0)} * 24);
  // Standard output on the same terminal writes its lines where the
  // progress line stood.
  const bool output_on_terminal = platform.OutputIsTerminal();
  while (count > 0 || look_for_one_more()) {
    HourProduct& hour = at(0);
    if (output_on_terminal) progress.Clear();
    if (look_ahead) {
      for (; told < count || look_for_one_more(); ++told) {
        if (at(told).found && !look_ahead(at(told).DateiName)) break;
      }
    }
    if (hour.found) {
      product_read = true;
      console.WriteLine(hour.DateiName);
      action(hour.DateiName, std::string_view(hour.DateiName).substr(hour.stamp_at, 10));
    } else {
      console.WriteLine("Fehler in: " + hour.DateiName);
    }
    progress.HourDone(hour.day, hour.found);
    if (hour_done) hour_done(hour.found);
    first = (first + 1) % ahead.size();
    --count;
    told = std::max<std::size_t>(told, 2) - 1;
  }
  if (!product_read) throw EInOutError(kNoProductInPeriod);
}

}  // namespace pluv
