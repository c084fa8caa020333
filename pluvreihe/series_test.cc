// The series' rounding, and the rows of each step: their times, their sums,
// the empty values and the coverage.
#include "pluvreihe/series.h"

#include <gtest/gtest.h>

#include "memory_platform.h"

namespace pluv {
namespace {

using namespace std::chrono;

TEST(Series, AnHoursMeanRoundedHalfAwayFromZero) {
  struct Case {
    std::uint64_t weighted, weight;
    const char* text;
  };
  const std::uint64_t w = kFullCell;
  const Case cases[] = {
      {0, w, "0.00"},
      {123 * w, w, "12.30"},
      {4095 * w, w, "409.50"},
      // 12.35 tenths: a hundredth and a half.
      {247 * w, 20 * w, "1.24"},
      {249 * w, 20 * w, "1.25"},  // 12.45 tenths
      {(247 * w) - 1, 20 * w, "1.23"},
      {10 * w, 3 * w, "0.33"},
      {20 * w, 3 * w, "0.67"},
      // The largest sums there are: every cell of the grid at 4095.
      {std::uint64_t{810000} * 4095 * w, std::uint64_t{810000} * w, "409.50"},
      {1, 3, "0.03"},
      {0, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HourValueText({c.weighted, c.weight}), c.text) << c.weighted << "/" << c.weight;
  EXPECT_EQ(HourNanoMm({247 * w, 20 * w}), 1'235'000'000);
  EXPECT_EQ(HourNanoMm({10 * w, 3 * w}), 333'333'333);
  EXPECT_EQ(HourNanoMm({20 * w, 3 * w}), 666'666'667);
  EXPECT_EQ(HourNanoMm({std::uint64_t{810000} * 4095 * w, std::uint64_t{810000} * w}), 409'500'000'000);
}

// Rows written for hours of the given sums (none: no product), one column
// of `total` cells.
std::string Rows(const SeriesForm& form, const std::vector<std::optional<HourSum>>& hours, double total = 1) {
  MemoryPlatform platform;
  const std::vector<Column> columns = {{"a, b", {}, total}};
  {
    CsvFile file(platform);
    file.Create("r.csv");
    Series series(form, columns, file);
    for (const std::optional<HourSum>& hour : hours) {
      if (hour) {
        series.AddHour(std::span(&*hour, 1));
      } else {
        series.AddMissingHour();
      }
    }
    series.Finish();
    file.Commit();
  }
  const std::string* text = platform.File("r.csv");
  return text != nullptr ? *text : "no file";
}

HourSum Tenths(std::uint64_t tenths, std::uint64_t cells = 1) { return {tenths * kFullCell, cells * kFullCell}; }

TEST(Series, RowsOfEachStep) {
  SeriesForm form;
  form.first_day = sys_days{2016y / 6 / 30};
  std::vector<std::optional<HourSum>> hours(48, Tenths(1));
  hours[1] = Tenths(25);
  hours[30] = HourSum{0, 0};  // no cell counts
  hours[40] = std::nullopt;   // no product
  std::string text = Rows(form, hours);
  EXPECT_TRUE(text.starts_with("zeit,\"a, b\"\r\n2016-06-30T00:50Z,0.10\r\n2016-06-30T01:50Z,2.50\r\n")) << text;
  EXPECT_NE(text.find("2016-06-30T23:50Z,0.10\r\n2016-07-01T00:50Z,0.10\r\n"), std::string::npos);
  EXPECT_NE(text.find("2016-07-01T06:50Z,\r\n"), std::string::npos);
  EXPECT_NE(text.find("2016-07-01T16:50Z,\r\n"), std::string::npos);

  form.step = Step::kDay;
  EXPECT_EQ(Rows(form, hours), "zeit,\"a, b\"\r\n2016-06-30,4.80\r\n2016-07-01,\r\n");
  form.coverage = true;
  EXPECT_EQ(Rows(form, hours, 2.5),
            "zeit,\"a, b\",\"a, b_abdeckung\"\r\n2016-06-30,4.80,0.400\r\n2016-07-01,,0.367\r\n");
  form.coverage = false;
  form.step = Step::kMonth;
  EXPECT_EQ(Rows(form, hours), "zeit,\"a, b\"\r\n2016-06,4.80\r\n2016-07,\r\n");

  // Days from 05:50 to 05:50: the first hour ends 06:50 of the first day,
  // the 24th 05:50 of the next; dated by their first day.
  form.first_stamp_hour = 6;
  form.step = Step::kHour;
  text = Rows(form, hours);
  EXPECT_TRUE(text.starts_with("zeit,\"a, b\"\r\n2016-06-30T06:50Z,0.10\r\n2016-06-30T07:50Z,2.50\r\n")) << text;
  EXPECT_NE(text.find("2016-07-01T05:50Z,0.10\r\n2016-07-01T06:50Z,0.10\r\n"), std::string::npos);
  form.step = Step::kDay;
  EXPECT_EQ(Rows(form, hours), "zeit,\"a, b\"\r\n2016-06-30,4.80\r\n2016-07-01,\r\n");
  form.step = Step::kMonth;
  EXPECT_EQ(Rows(form, hours), "zeit,\"a, b\"\r\n2016-06,4.80\r\n2016-07,\r\n");
  // Days from 23:50 to 23:50: the first hour ends 00:50 of the next date.
  form.first_stamp_hour = 24;
  form.step = Step::kHour;
  EXPECT_EQ(Rows(form, {Tenths(3)}), "zeit,\"a, b\"\r\n2016-07-01T00:50Z,0.30\r\n");
  form.step = Step::kDay;
  EXPECT_EQ(Rows(form, {Tenths(3)}), "zeit,\"a, b\"\r\n2016-06-30,0.30\r\n");
}

TEST(Series, ADaysSumOfMeansRoundedOnce) {
  SeriesForm form;
  form.step = Step::kDay;
  form.first_day = sys_days{2016y / 6 / 1};
  // 24 hours of 1/3 tenth: 8 tenths, not 24 times 0.03 mm.
  std::vector<std::optional<HourSum>> hours(24, HourSum{kFullCell, 3 * std::uint64_t{kFullCell}});
  EXPECT_EQ(Rows(form, hours), "zeit,\"a, b\"\r\n2016-06-01,0.80\r\n");
  // Means of 0.005 mm a hour, 0.015 mm in three: a half hundredth, rounded up.
  hours.assign(3, HourSum{kFullCell, 20 * std::uint64_t{kFullCell}});
  EXPECT_EQ(Rows(form, hours), "zeit,\"a, b\"\r\n2016-06-01,0.02\r\n");
}

}  // namespace
}  // namespace pluv
