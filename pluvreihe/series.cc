/*
 * Writes CSV rows of areal precipitation per hour, day or month as the hours arrive. The
 * constructor writes the header. Each AddHour or AddMissingHour first runs BeginHour, which writes
 * the gathered row when the new hour falls in another step, and then adds into each column's
 * Gathered. Finish must follow the last hour to write the last row. An hour's text comes from its
 * exact ratio, and a day's or month's from nano-mm sums rounded once.
 */
#include "pluvreihe/series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace pluv {

namespace {

using namespace std::chrono;

// A value in tenths of a millimetre is this many 10^-9 mm.
constexpr std::uint64_t kNanoPerTenth = 100'000'000;
// 10^-9 mm in a hundredth of a millimetre.
constexpr std::int64_t kNanoPerHundredth = 10'000'000;
constexpr int kThousandths = 1000;

std::string DateText(sys_days day, bool with_day) {
  const year_month_day ymd{day};
  char text[16];
  if (with_day) {
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  } else {
    std::snprintf(text, sizeof text, "%04d-%02u", int(ymd.year()), unsigned(ymd.month()));
  }
  return text;
}

// A share from 0 to 1 with three decimals.
std::string ShareText(double share) {
  // Rounds half up to thousandths and clamps to 0 through 1000: a share of 0.3667 gives 367,
  // written "0.367".
  const int thousandths = std::clamp(static_cast<int>(std::floor(share * kThousandths + 0.5)), 0, kThousandths);
  char text[16];  // "1.000" at most; the room the compiler asks for any two ints
  std::snprintf(text, sizeof text, "%d.%03d", thousandths / kThousandths, thousandths % kThousandths);
  return text;
}

}  // namespace

// For example, 1234 gives "12.34" and 5 gives "0.05".
std::string HundredthsText(std::uint64_t hundredths) {
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, hundredths / 100).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + hundredths % 100 / 10);
  *end++ = static_cast<char>('0' + hundredths % 10);
  return std::string(text, end);
}

std::string HourValueText(const HourSum& sum) {
  if (sum.weight == 0) return "";
  // The mean is weighted / weight tenths: 10 times that in hundredths,
  // rounded from the whole quotient and the rest.
  const std::uint64_t whole = sum.weighted / sum.weight, rest = sum.weighted % sum.weight;
  // Only rest, which is below weight, is scaled. For 247w over 20w: whole is 12 and rest is 7w, so
  // (140w + 20w) / 40w = 4, giving 124 and "1.24".
  return HundredthsText(10 * whole + (20 * rest + sum.weight) / (2 * sum.weight));
}

std::int64_t HourNanoMm(const HourSum& sum) {
  // The weight must not be 0; AddHour calls this only for nonzero weights.
  const std::uint64_t whole = sum.weighted / sum.weight, rest = sum.weighted % sum.weight;
  using Wide = unsigned __int128;
  // For 10w over 3w: whole is 3 and rest is w, so (2·10^8·w + 3w) / 6w = 33,333,333, and the total
  // is 333,333,333.
  const Wide fraction = (Wide{rest} * kNanoPerTenth * 2 + sum.weight) / (Wide{sum.weight} * 2);
  return static_cast<std::int64_t>(whole * kNanoPerTenth + static_cast<std::uint64_t>(fraction));
}

Series::Series(const SeriesForm& form, std::span<const Column> columns, CsvFile& file)
    : form_(form), file_(file), gathered_(columns.size()) {
  file_.Field("zeit");
  for (const Column& column : columns) {
    totals_.push_back(column.total);
    file_.Field(column.name);
    if (form_.coverage) file_.Field(column.name + "_abdeckung");
  }
  file_.EndRecord();
}

std::int64_t Series::StepOf(std::int64_t hour) const {
  switch (form_.step) {
    case Step::kHour:
      return hour;
    case Step::kDay:
      return hour / 24;
    case Step::kMonth:
      break;
  }
  // The month comes from first_day plus whole days, so a day running from 05:50 to 05:50 stays in
  // the month of its first date.
  const year_month_day ymd{form_.first_day + days{hour / 24}};
  return std::int64_t{int(ymd.year())} * 12 + unsigned(ymd.month());
}

std::string Series::StepText(std::int64_t hour) const {
  const sys_days day = form_.first_day + days{hour / 24};
  if (form_.step == Step::kDay) return DateText(day, true);
  if (form_.step == Step::kMonth) return DateText(day, false);
  // The end of the hour: its product's stamp at minute 50.
  const sys_time<hours> stamp = form_.first_day + hours{form_.first_stamp_hour + hour};
  const sys_days stamp_day = floor<days>(stamp);
  char time[8];
  std::snprintf(time, sizeof time, "T%02d:50Z", static_cast<int>((stamp - stamp_day).count()));
  return DateText(stamp_day, true) + time;
}

void Series::BeginHour() {
  ++hour_;
  // The finished step's row is written before the new hour is added; with hourly steps this writes
  // each previous hour.
  if (step_hours_ > 0 && StepOf(hour_) != StepOf(step_first_)) WriteRow();
  if (step_hours_ == 0) step_first_ = hour_;
  ++step_hours_;
}

void Series::AddHour(std::span<const HourSum> sums) {
  BeginHour();
  for (std::size_t c = 0; c < gathered_.size(); ++c) {
    Gathered& g = gathered_[c];
    g.hour = sums[c];
    g.counted += sums[c].weight;
    // One hour without a counting cell empties the step's day or month value.
    if (sums[c].weight == 0) {
      g.empty = true;
    } else {
      g.nano_mm += HourNanoMm(sums[c]);
    }
  }
}

void Series::AddMissingHour() {
  BeginHour();
  for (Gathered& g : gathered_) {
    // counted is left unchanged, so a missing hour lowers the coverage.
    g.hour = {};
    g.empty = true;
  }
}

void Series::Finish() {
  if (step_hours_ > 0) WriteRow();
}

void Series::WriteRow() {
  file_.Field(StepText(step_first_));
  for (std::size_t c = 0; c < gathered_.size(); ++c) {
    Gathered& g = gathered_[c];
    if (form_.step == Step::kHour) {
      file_.Field(HourValueText(g.hour));
    } else {
      // Adds half a hundredth before dividing: three hours of 5,000,000 give 20,000,000 / 10^7 =
      // 2, written "0.02".
      file_.Field(g.empty ? "" : HundredthsText(static_cast<std::uint64_t>((g.nano_mm + kNanoPerHundredth / 2) / kNanoPerHundredth)));
    }
    if (form_.coverage) {
      // Counted cells over hours times the column's cells: 24 hours of 1 counted cell with a total
      // of 2.5 give 24 / 60 = 0.400.
      const double counted_cells = static_cast<double>(g.counted) / kFullCell;
      file_.Field(ShareText(counted_cells / (static_cast<double>(step_hours_) * totals_[c])));
    }
    g = {};
  }
  file_.EndRecord();
  // Setting this to zero makes the next BeginHour start a new step at its own hour.
  step_hours_ = 0;
}

}  // namespace pluv
