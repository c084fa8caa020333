// The series of the columns: a row an hour, a day or a month, written as
// the hours come. An hour's value is the areal mean of its sums; a day's or
// a month's the sum of its hours' means, empty when one of them is. Values
// in millimetres with two decimals, rounded half away from zero: an hour's
// from its exact mean, a day's and a month's from the sum of its hours'
// means, each carried to 10^-9 mm.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pluvreihe/areas.h"
#include "pluvreihe/csv_file.h"
#include "pluvreihe/hour_sums.h"

namespace pluv {

enum class Step { kHour, kDay, kMonth };

struct SeriesForm {
  Step step = Step::kHour;
  // The date of the first day, and the hour after its midnight of the
  // first product's stamp: 0 for the tools' days (00:50 to 23:50), HH + 1
  // for days from HH:50 to HH:50.
  std::chrono::sys_days first_day{};
  int first_stamp_hour = 0;
  // After each column its NAME_abdeckung: the share of its area's weight
  // that counted in the step.
  bool coverage = false;
};

class Series {
 public:
  // Writes the header: zeit, the columns' names (and their coverage).
  Series(const SeriesForm& form, std::span<const Column> columns, CsvFile& file);

  // The next hour, whose product gave these sums.
  void AddHour(std::span<const HourSum> sums);
  // The next hour, without product.
  void AddMissingHour();
  // Writes the last row.
  void Finish();

 private:
  // What a column gathers over the hours of a step.
  struct Gathered {
    std::int64_t nano_mm = 0;        // the hours' means, 10^-9 mm
    std::uint64_t counted = 0;       // the weights that counted
    bool empty = false;              // an hour without value
    HourSum hour;                    // the last hour's sums
  };

  // The step the hour `hour` (from 0) belongs to, and its text in zeit.
  std::int64_t StepOf(std::int64_t hour) const;
  std::string StepText(std::int64_t hour) const;
  void BeginHour();
  void WriteRow();

  SeriesForm form_;
  std::vector<double> totals_;  // the columns' whole weights, in cells
  CsvFile& file_;
  std::vector<Gathered> gathered_;
  std::int64_t hour_ = -1;        // the hour being added
  std::int64_t step_first_ = 0;   // the first hour of the step gathered
  std::int64_t step_hours_ = 0;
};

// The text of an hour's mean from its sums, mm with two decimals ("" for
// no cell that counts): the exact ratio rounded half away from zero.
std::string HourValueText(const HourSum& sum);

// An hour's mean in 10^-9 mm, rounded half away from zero.
std::int64_t HourNanoMm(const HourSum& sum);

// Hundredths of a millimetre as "12.34".
std::string HundredthsText(std::uint64_t hundredths);

}  // namespace pluv
