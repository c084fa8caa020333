#include "common/period.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/failure.h"
#include "memory_platform.h"
#include "rwgen.h"

namespace pluv {
namespace {

TEST(EncodeDate, GregorianDatesOfTheYears1To9999) {
  struct Case {
    int year, month, day;
    bool valid;
  };
  const Case cases[] = {
      {2016, 2, 29, true},  {2015, 2, 29, false}, {2000, 2, 29, true}, {1900, 2, 29, false},
      {2016, 4, 30, true},  {2016, 4, 31, false}, {2016, 12, 31, true}, {2016, 13, 1, false},
      {2016, 0, 1, false},  {2016, 1, 0, false},  {1, 1, 1, true},      {9999, 12, 31, true},
      {0, 1, 1, false},     {10000, 1, 1, false}, {65535, 65535, 65535, false},
  };
  for (const Case& c : cases) {
    bool valid = true;
    try {
      EncodeDate(static_cast<std::uint16_t>(c.year), static_cast<std::uint16_t>(c.month),
                 static_cast<std::uint16_t>(c.day));
    } catch (const EConvertError& e) {
      valid = false;
      EXPECT_EQ(e.message(), "Ungültiges Argument zum Codieren des Datums");
    }
    EXPECT_EQ(valid, c.valid) << c.day << "." << c.month << "." << c.year;
  }
  // Consecutive days differ by one, across the turn of a year and of a leap day.
  EXPECT_EQ((EncodeDate(2016, 1, 2) - EncodeDate(2015, 12, 31)).count(), 2);
  EXPECT_EQ((EncodeDate(2016, 3, 1) - EncodeDate(2016, 2, 28)).count(), 2);
  EXPECT_EQ((EncodeDate(1, 1, 1) - EncodeDate(9999, 12, 31)).count(), -3'652'058);
}

TEST(ResultNames, DateAndThresholdTexts) {
  const DateParts june = FormatDateParts(EncodeDate(2016, 6, 1));
  EXPECT_EQ(june.Jahr + june.Monat + june.Tag, "20160601");
  const DateParts early = FormatDateParts(EncodeDate(999, 12, 31));
  EXPECT_EQ(early.Jahr + early.Monat + early.Tag, "9991231");
  EXPECT_EQ(PeriodNameText(early, FormatDateParts(EncodeDate(5, 1, 9))), "9991231_50109");
  EXPECT_EQ(ThresholdNameText(50), "50");
  EXPECT_EQ(ThresholdNameText(12345), "1234");
  EXPECT_EQ(ThresholdNameText(-7), "-7");
  EXPECT_EQ(ThresholdNameText(-4096), "-409");
  EXPECT_EQ(ThresholdNameText(std::numeric_limits<std::int32_t>::min()), "-214");
}

// A year below 1000 keeps its digits in the folder and gives the name only
// what it has from the third character on: 999 gives "9".
TEST(EnumerateHourlyProducts, YearsBelow1000AndTheirTurn) {
  MemoryPlatform platform("999\n12\n31\n1000\n1\n2\n");
  platform.AddFile("d/999/12/raa01-rw_10000-912310050-dwd---bin", "x");
  platform.AddFile("d/1000/01/raa01-rw_10000-0001012345-dwd---bin", "x");
  platform.AddFile("d/1000/01/raa01-rw_10000-0001020050-dwd---bin", "x");  // the end date
  Console console(platform);
  const Period period = ReadPeriod(console, platform, "Start?", "Ende?");
  EXPECT_EQ(period.AnzahlTage, 2);
  console.Flush();
  const std::size_t dialogue = platform.output().size();

  std::vector<std::string> read, stamps;
  EnumerateHourlyProducts(console, platform, period, "d/",
                          [&](const std::string& name, std::string_view stamp) {
                            read.push_back(name);
                            stamps.emplace_back(stamp);
                          });
  console.Flush();
  EXPECT_EQ(read, (std::vector<std::string>{"d/999/12/raa01-rw_10000-912310050-dwd---bin",
                                            "d/1000/01/raa01-rw_10000-0001012345-dwd---bin"}));
  EXPECT_EQ(stamps, (std::vector<std::string>{"912310050-", "0001012345"}));
  const std::string lines = platform.output().substr(dialogue);
  EXPECT_TRUE(lines.starts_with("d/999/12/raa01-rw_10000-912310050-dwd---bin\r\n"
                                "Fehler in: d/999/12/raa01-rw_10000-912310145-dwd---bin\r\n"));
  EXPECT_TRUE(lines.ends_with("Fehler in: d/1000/01/raa01-rw_10000-0001012245-dwd---bin\r\n"
                              "d/1000/01/raa01-rw_10000-0001012345-dwd---bin\r\n"));
  std::size_t count = 0;
  for (std::size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos; at += 2) ++count;
  EXPECT_EQ(count, 48u);  // one line an hour, nothing of the end date
}

// A walk that hands no product to its action fails after its last hour,
// whatever the reason: no day in the period, every hour missing, the year
// typed in two digits, a data path without its final separator.
TEST(EnumerateHourlyProducts, NoProductIsAFailure) {
  struct Case {
    const char* answers;
    const char* Pfad;
    std::size_t lines;  // the hour lines before the report
  };
  const Case cases[] = {
      {"2016\n6\n1\n2016\n6\n1\n", "d/", 0},   // start equal to end
      {"2016\n6\n4\n2016\n6\n1\n", "d/", 0},   // end before start
      {"2016\n6\n2\n2016\n6\n3\n", "d/", 24},  // every hour missing
      {"16\n6\n1\n16\n6\n2\n", "d/", 24},      // the year 16, not 2016
      {"2016\n6\n1\n2016\n6\n2\n", "d", 24},   // d2016/06/ does not exist
  };
  for (const Case& c : cases) {
    MemoryPlatform platform(c.answers);
    platform.AddFile(std::string("d/2016/06/") + rwgen::ProductName(2016, 6, 1, 0, 50), "x");
    Console console(platform);
    const Period period = ReadPeriod(console, platform, "Start?", "Ende?");
    console.Flush();
    const std::size_t dialogue = platform.output().size();
    int actions = 0;
    try {
      EnumerateHourlyProducts(console, platform, period, c.Pfad,
                              [&](const std::string&, std::string_view) { ++actions; });
      ADD_FAILURE() << c.answers << " read a product";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.code(), kNoProductInPeriod);
      EXPECT_EQ(FailureReportLine(e), "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n");
    }
    console.Flush();
    EXPECT_EQ(actions, 0);
    const std::string lines = platform.output().substr(dialogue);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = lines.find("Fehler in: ", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, c.lines) << c.answers;
  }
}

// Each hour: minute 50 as it is, then kept with gzip, then minute 45 the
// same way; a folder of any of these names is no product.
TEST(EnumerateHourlyProducts, PlainBeforeGzipAndMinute50Before45) {
  MemoryPlatform platform;
  const std::string dir = "d/2016/06/";
  auto name = [&](int hour, int minute) { return dir + rwgen::ProductName(2016, 6, 1, hour, minute); };
  const std::vector<std::vector<std::string>> hours = {
      {name(0, 50), name(0, 50) + ".gz", name(0, 45), name(0, 45) + ".gz"},
      {name(1, 50) + ".gz", name(1, 45), name(1, 45) + ".gz"},
      {name(2, 45), name(2, 45) + ".gz"},
      {name(3, 45) + ".gz"},
      {},
  };
  for (const auto& files : hours) {
    for (const std::string& file : files) platform.AddFile(file, "x");
  }
  platform.AddDirectory(name(4, 50) + ".gz");
  platform.AddDirectory(name(4, 45) + ".gz");
  Console console(platform);
  Period period;
  period.datumZeitstart = EncodeDate(2016, 6, 1);
  period.AnzahlTage = 1;
  std::vector<std::string> read, stamps, told;
  EnumerateHourlyProducts(
      console, platform, period, "d/",
      [&](const std::string& file, std::string_view stamp) {
        read.push_back(file);
        stamps.emplace_back(stamp);
      },
      [&](const std::string& next) {
        told.push_back(next);
        return true;
      });
  console.Flush();
  const std::vector<std::string> expected = {name(0, 50), name(1, 50) + ".gz", name(2, 45),
                                             name(3, 45) + ".gz"};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(stamps, (std::vector<std::string>{"1606010050", "1606010150", "1606010245", "1606010345"}));
  // Each product but the first was told ahead of it.
  EXPECT_EQ(told, std::vector<std::string>(expected.begin() + 1, expected.end()));
  std::string lines;
  for (const std::string& file : expected) lines += file + "\r\n";
  for (int hour = 4; hour < 24; ++hour) lines += "Fehler in: " + name(hour, 45) + "\r\n";
  EXPECT_EQ(platform.output(), lines);
}

// The products ahead are looked for up to a day ahead, over missing hours,
// and told before the current hour is read, as far as they are taken; one
// not taken is told again an hour later.
TEST(EnumerateHourlyProducts, TellsTheProductsAheadUpToADayAsFarAsTaken) {
  MemoryPlatform platform;
  const std::string dir = "d/2016/06/";
  std::vector<std::string> products;
  for (int day : {1, 2, 4}) {
    for (int hour : {5, 23}) products.push_back(dir + rwgen::ProductName(2016, 6, day, hour, 50) + ".gz");
  }
  for (const std::string& product : products) platform.AddFile(product, "x");
  Console console(platform);
  Period period;
  period.datumZeitstart = EncodeDate(2016, 6, 1);
  period.AnzahlTage = 5;
  std::vector<std::string> events;
  int in_flight = 0;  // told and not yet read: two at most are taken
  EnumerateHourlyProducts(
      console, platform, period, "d/",
      [&](const std::string& file, std::string_view) {
        events.push_back("read " + file);
        --in_flight;
      },
      [&](const std::string& next) {
        if (in_flight == 2) return false;
        events.push_back("told " + next);
        ++in_flight;
        return true;
      });
  // 2 June 23:50 is told only once 1 June 23:50 is read; 4 June 5:50 is
  // looked for when its turn comes within a day.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "told " + products[0], "told " + products[1], "read " + products[0],
                        "told " + products[2], "read " + products[1],
                        "told " + products[3], "read " + products[2], "read " + products[3],
                        "told " + products[4], "told " + products[5], "read " + products[4],
                        "read " + products[5]}));
  console.Flush();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = platform.output().find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 5u * 24);
}

// The dialogue of a period whose end date is the last day read: the
// summary shows the date as typed and counts it; the walk reads its hours
// and tells of every hour when it is done.
TEST(EnumerateHourlyProducts, EndDateIncludedAndEveryHourTold) {
  MemoryPlatform platform("2016\n6\n1\n2016\n6\n2\n");
  const std::string dir = "d/2016/06/";
  platform.AddFile(dir + rwgen::ProductName(2016, 6, 2, 23, 50), "x");
  platform.AddFile(dir + rwgen::ProductName(2016, 6, 1, 5, 45), "x");
  Console console(platform);
  const Period period = ReadPeriod(console, platform, "Start?", "Ende?", EndDate::kIncluded);
  EXPECT_EQ(period.AnzahlTage, 2);
  EXPECT_EQ(period.datumZeitende, EncodeDate(2016, 6, 3));
  console.Flush();
  EXPECT_TRUE(platform.output().ends_with(
      "Betrachteter Zeitraum:\r\n  von Datum: 01.06.2016\r\n  bis Datum: 02.06.2016\r\nAnzahl Tage: 2\r\n \r\n"));
  std::string events;
  EnumerateHourlyProducts(
      console, platform, period, "d/", [&](const std::string&, std::string_view stamp) { events += std::string(stamp) + " "; },
      nullptr, [&](bool found) { events += found ? "+" : "-"; });
  EXPECT_EQ(events, "-----1606010545 +" + std::string(18 + 23, '-') + "1606022350 +");
}

}  // namespace
}  // namespace pluv
