// pluvaccum end to end: the dialogue, the walk over the hours, the raster of sums.
#include <filesystem>

#include "period_tools.h"

namespace pluv {
namespace {

// The title printed right after the banner, ending in the line with one blank; every expected
// transcript in this file begins with it.
const std::string kTitle = Lines({
    "Aufsummieren von 1h-RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)",
    " ",
});

// Cells that differ from product to product: the value grows with `seed`.
rwgen::CellFunction Seeded(int seed) {
  // Every value lies in 0..299, below 0x1000, so none carries the reading bits tested in
  // OnlyReadings0And1Add and each adds in full. The seed moves products apart: cell (2, 1) holds
  // 108 with seed 1 and 209 with seed 2.
  return [seed](int x, int y) { return static_cast<std::uint16_t>((x * 3 + y + seed * 101) % 300); };
}

// The raster expected from pluvaccum, with -1 as its no-data value. `sum` gives the total each
// cell should hold, taking x and y as the cell functions do.
std::string SumRaster(const std::function<std::int64_t(int, int)>& sum) {
  return ExpectedRaster("NODATA_VALUE -1", sum);
}

std::string ZeroRaster() { return SumRaster([](int, int) { return 0; }); }

using Pluvaccum = PeriodToolTest;

// The period 31.12.2015 to 2.1.2016 spans 2 days, so the walk visits the 48 hours of 31 December
// and 1 January. It moves from data/2015/12/ to data/2016/01/, and the day of the end date is left
// out.
TEST_F(Pluvaccum, PeriodAcrossTheTurnOfTheYear) {
  PutProduct(2015, 12, 31, 0, 50, Seeded(1));
  PutProduct(2016, 1, 1, 23, 45, Seeded(2));
  PutProduct(2016, 1, 2, 0, 50, Seeded(3));  // the end date is not visited
  // Start and end come as year, month and day, then the data path. The empty result path puts the
  // raster in the working folder, so its name is printed bare.
  RunResult run = Run("pluvaccum", "2015\n12\n31\n2016\n1\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + PeriodDialogue(kSumQuestions, TargetDate(2015, 12, 31), TargetDate(2016, 1, 2), 2) + kPathPrompts +
                DayLines("data/", 2015, 12, 31, {{0, 50}}) + DayLines("data/", 2016, 1, 1, {{23, 45}}) +
                "Ausgabe Summe: Summe_20151231_20160102.asc\r\n");
  // Seeded(3) is absent from the sum because its day is the end date.
  EXPECT_EQ(File("Summe_20151231_20160102.asc"),
            SumRaster([](int x, int y) { return Seeded(1)(x, y) + Seeded(2)(x, y); }));
  EXPECT_EQ(File("Summe_20151231_20160102.prj"), kProjectionFile);
}

// A run that reads no product writes no raster: a sum of no data would read
// as a dry period. An earlier result of the same name stays as it was.
TEST_F(Pluvaccum, NoProductInThePeriodIsAFailure) {
  // The only product lies on 1 June, which none of the failing periods below visits.
  PutProduct(2016, 6, 1, 0, 50, Seeded(1));
  std::filesystem::create_directory(dir_ / "out");
  // Compared byte for byte after each run, to show that a failed run leaves an earlier result
  // untouched.
  const std::string kEarlier = "NCOLS 900\r\n… the sums of an earlier run";
  struct Case {
    const char* name;
    std::string input;
    std::string transcript;  // after the title
    std::string result;      // the result's name under out/
  };
  // Three ways to read nothing. A period of 0 days and one of -3 days print no hour lines at all,
  // while 2 to 4 June prints 48 missing hours.
  const Case cases[] = {
      {"start_equal_to_end", "2016\n6\n1\n2016\n6\n1\ndata/\nout/\n",
       PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 1), 0) + kPathPrompts,
       "Summe_20160601_20160601"},
      {"end_before_start", "2016\n6\n4\n2016\n6\n1\ndata/\nout/\n",
       PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 4), TargetDate(2016, 6, 1), -3) + kPathPrompts,
       "Summe_20160604_20160601"},
      {"every_hour_missing", "2016\n6\n2\n2016\n6\n4\ndata/\nout/\n",
       PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 2), TargetDate(2016, 6, 4), 2) + kPathPrompts +
           DayLines("data/", 2016, 6, 2) + DayLines("data/", 2016, 6, 3),
       "Summe_20160602_20160604"},
  };
  for (const Case& c : cases) {
    rwgen::WriteFile(dir_ / ("out/" + std::string(c.result) + ".asc"), kEarlier);
    rwgen::WriteFile(dir_ / ("out/" + std::string(c.result) + ".prj"), "earlier");
    RunResult run = Run("pluvaccum", c.input);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(AfterBanner(run.output),
              kTitle + c.transcript + "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n")
        << c.name;
    EXPECT_EQ(File("out/" + c.result + ".asc"), kEarlier) << c.name;
    EXPECT_EQ(File("out/" + c.result + ".prj"), "earlier") << c.name;
  }
  // These are the three planted "earlier" files; a failed run writes no projection file anywhere.
  EXPECT_EQ(ProjectionFiles(), 3);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out")) entries += entry.exists();
  EXPECT_EQ(entries, 6);  // nothing but the earlier results

  // One dry hour read is a dry period: its zeros are written.
  PutProduct(2016, 6, 5, 7, 50, rwgen::Zero);
  // Unlike the cases above, this run reads one product. Status 0 and a raster of zeros therefore
  // tell a dry period apart from a period without data.
  RunResult dry = Run("pluvaccum", "2016\n6\n5\n2016\n6\n6\ndata/\nout/\n");
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(AfterBanner(dry.output),
            kTitle + PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 5), TargetDate(2016, 6, 6), 1) +
                kPathPrompts + DayLines("data/", 2016, 6, 5, {{7, 50}}) + "Ausgabe Summe: " +
                Native("out/Summe_20160605_20160606.asc") + "\r\n");
  EXPECT_EQ(File("out/Summe_20160605_20160606.asc"), ZeroRaster());
}

// A product of the climatology's grid copied by hand under an hour's name
// would be summed shifted by 100 rows and 80 columns: the run ends at it
// and writes no raster.
TEST_F(Pluvaccum, ProductOfAnotherGridEndsTheRun) {
  PutProduct(2016, 6, 1, 0, 50, Seeded(1));
  // Hour 5 holds a product of the climatology's grid under a regular product name, between two
  // good hours.
  PutBytes(2016, 6, 1, 5, 50,
           rwgen::ClimatologyProduct(rwgen::ClimatologyHeader(rwgen::Stamp(2016, 6, 1, 5, 50)),
                                     rwgen::ClimatologyRainField(5)));
  PutProduct(2016, 6, 1, 6, 50, Seeded(2));
  RunResult run = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 1);
  // The listing stops at hour 5, since DayLines with 6 hours covers 0 to 5. Hour 6 is never
  // reached, and the report names the refused file.
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                kPathPrompts + DayLines("data/", 2016, 6, 1, {{0, 50}, {5, 50}}, 6) +
                "EInOutError: Kein Raster 900x 900 (GP1100x 900) - " +
                Native("data/2016/06/" + rwgen::ProductName(2016, 6, 1, 5, 50)) + "\r\n");
  EXPECT_FALSE(Exists("Summe_20160601_20160602.asc"));
  // Neither raster nor projection file is written, not even for the hour summed before the
  // refusal.
  EXPECT_EQ(ProjectionFiles(), 0);
}

TEST_F(Pluvaccum, DayWithAll24Products) {
  std::map<int, int> found;
  for (int hour = 0; hour < 24; ++hour) {
    // 4095 is 0x0FFF, the largest value clear of the reading bits. Summed over 24 hours it gives
    // 98280, more than 16 bits hold, while the other cells give 24 * 7 = 168.
    PutProduct(2016, 6, 1, hour, 50, [](int x, int y) { return static_cast<std::uint16_t>(x == 1 && y == 1 ? 4095 : 7); });
    found[hour] = 50;
  }
  RunResult run = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kTitle +
                                         PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                         kPathPrompts + DayLines("data/", 2016, 6, 1, found) +
                                         "Ausgabe Summe: Summe_20160601_20160602.asc\r\n");
  EXPECT_EQ(File("Summe_20160601_20160602.asc"),
            SumRaster([](int x, int y) { return x == 1 && y == 1 ? 24 * 4095 : 24 * 7; }));
}

TEST_F(Pluvaccum, WhichProductOfAnHourIsRead) {
  PutProduct(2016, 6, 1, 1, 50, Seeded(1));  // both minutes: only 50 is read
  PutProduct(2016, 6, 1, 1, 45, Seeded(2));
  PutProduct(2016, 6, 1, 2, 45, Seeded(3));  // minute 45 alone is read
  // A directory named like a product is no product.
  std::filesystem::create_directories(DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 3, 50));
  std::filesystem::create_directories(DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 4, 50));
  PutProduct(2016, 6, 1, 4, 45, Seeded(4));
  RunResult run = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  // Hour 3 counts as missing, and its line names minute 45 as DayLines does. Hour 4 falls back to
  // minute 45, so a directory at minute 50 does not hide a real product.
  EXPECT_EQ(AfterBanner(run.output), kTitle +
                                         PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                         kPathPrompts +
                                         DayLines("data/", 2016, 6, 1, {{1, 50}, {2, 45}, {4, 45}}) +
                                         "Ausgabe Summe: Summe_20160601_20160602.asc\r\n");
  // Seeded(2), the minute-45 product of hour 1, is absent because minute 50 took its place.
  EXPECT_EQ(File("Summe_20160601_20160602.asc"), SumRaster([](int x, int y) {
              return Seeded(1)(x, y) + Seeded(3)(x, y) + Seeded(4)(x, y);
            }));
}

TEST_F(Pluvaccum, OnlyReadings0And1Add) {
  // Per column: reading 0, 1, 10, 100, 1000, 11, all with the value 5 + column.
  const std::uint16_t flags[] = {0x0000, 0x1000, 0x2000, 0x4000, 0x8000, 0x3000};
  // Column 7 has 7 % 6 = 1, reading bits 0x1000 and value 12, so two hours give 24. Column 8 has
  // 0x2000 and adds nothing. For x up to 899, 5 + x stays at most 904, below the reading bits.
  auto cells = [&](int x, int) { return static_cast<std::uint16_t>(flags[x % 6] | (5 + x)); };
  PutProduct(2016, 6, 1, 0, 50, cells);
  PutProduct(2016, 6, 1, 1, 50, cells);
  RunResult run = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(File("Summe_20160601_20160602.asc"),
            SumRaster([](int x, int) { return x % 6 <= 1 ? 2 * (5 + x) : 0; }));
}

TEST_F(Pluvaccum, AnswersAndPathsAsTyped) {
  PutProduct(2016, 6, 1, 5, 50, Seeded(1));
  // An existing, longer result is replaced.
  rwgen::WriteFile(dir_ / "Summe_20160601_20160602.asc", std::string(2'000'000, 'x'));
  // 65542 keeps its low 16 bits: June. Blanks and words after a number do not matter.
  RunResult run = Run("pluvaccum", "  2016 Jahr\n65542\n01\n\n2016\n6\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kTitle +
                                         PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                         kPathPrompts + DayLines("data/", 2016, 6, 1, {{5, 50}}) +
                                         "Ausgabe Summe: Summe_20160601_20160602.asc\r\n");
  // The file equals the raster in full, so none of the 2,000,000 bytes of the longer file remain.
  EXPECT_EQ(File("Summe_20160601_20160602.asc"), SumRaster([](int x, int y) { return Seeded(1)(x, y); }));

  // A data path without its final separator, or one without the year's
  // directory, finds nothing and says so for every hour; then the run fails
  // and the result of the run before stays as it was, not replaced by zeros.
  for (const std::string& data : {std::string("data"), std::string("elsewhere/")}) {
    // With "data" the hour paths read data2016/06/..., as DayLines builds them by plain joining;
    // with "elsewhere/" the year's directory is absent.
    RunResult missing = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\n" + data + "\n\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(AfterBanner(missing.output), kTitle +
                                               PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                               kPathPrompts + DayLines(data, 2016, 6, 1) +
                                               "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n");
    EXPECT_EQ(File("Summe_20160601_20160602.asc"), SumRaster([](int x, int y) { return Seeded(1)(x, y); }));
    EXPECT_EQ(File("Summe_20160601_20160602.prj"), kProjectionFile);
  }
}

TEST_F(Pluvaccum, AbsolutePaths) {
  PutProduct(2016, 6, 1, 5, 50, Seeded(1));
  std::filesystem::create_directory(dir_ / "out");
  const std::string data = NativeAbsolute(dir_ / "data/");
  const std::string out = NativeAbsolute(dir_ / "out/");
  // Both paths are absolute and already native. RunProgram is called directly, so the input
  // reaches the program without going through Native.
  RunResult run = RunProgram("pluvaccum", dir_.path(), "2016\n6\n1\n2016\n6\n2\n" + data + "\n" + out + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kTitle +
                                         PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                         kPathPrompts + DayLines(data, 2016, 6, 1, {{5, 50}}) +
                                         "Ausgabe Summe: " + out + "Summe_20160601_20160602.asc\r\n");
  EXPECT_EQ(File("out/Summe_20160601_20160602.asc"), SumRaster([](int x, int y) { return Seeded(1)(x, y); }));
  EXPECT_EQ(File("out/Summe_20160601_20160602.prj"), kProjectionFile);
}

TEST_F(Pluvaccum, ProjectionFileRefusedAfterTheRaster) {
  PutProduct(2016, 6, 1, 5, 50, Seeded(1));
  // A directory takes the projection file's name, while the raster's name is free.
  std::filesystem::create_directory(dir_ / "Summe_20160601_20160602.prj");
  RunResult run = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\ndata/\n\n");
  EXPECT_EQ(run.status, 1);
  // The raster's name is printed before the refusal, so the raster is written first; the failed
  // projection file then gives status 1.
  EXPECT_EQ(AfterBanner(run.output), kTitle +
                                         PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                         kPathPrompts + DayLines("data/", 2016, 6, 1, {{5, 50}}) +
                                         "Ausgabe Summe: Summe_20160601_20160602.asc\r\n"
                                         "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_EQ(File("Summe_20160601_20160602.asc"), SumRaster([](int x, int y) { return Seeded(1)(x, y); }));
}

// Failures end the run with their report and status 1.
struct FailureCase {
  const char* name;
  const char* input;
  const char* tail;  // the end of the transcript, from the point of failure
};

// Lets googletest print a case by its name in failure messages rather than as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's folder with a table of failing inputs; each instance runs EndsWithTheReport
// on one row.
class PluvaccumFailure : public PeriodToolTest,
                         public testing::WithParamInterface<FailureCase> {};

TEST_P(PluvaccumFailure, EndsWithTheReport) {
  const FailureCase& c = GetParam();
  // taken/ holds a directory under the result's name, so result_name_is_a_directory cannot open
  // the result.
  std::filesystem::create_directory(dir_ / "taken");
  std::filesystem::create_directory(dir_ / "taken/Summe_20160601_20160602.asc");
  // 1 June holds a good product, 2 June one missing its last byte, and 3 June one built by
  // WithoutHeaderEnd. Each failing case picks its day through the period it types.
  PutProduct(2016, 6, 1, 0, 50, Seeded(1));
  const std::string whole =
      rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 2, 0, 50)), Seeded(2));
  PutBytes(2016, 6, 2, 0, 50, rwgen::Truncated(whole, whole.size() - 1));
  PutBytes(2016, 6, 3, 0, 50, rwgen::WithoutHeaderEnd(4000));
  RunResult run = Run("pluvaccum", c.input);
  EXPECT_EQ(run.status, 1);
  const std::string output = AfterBanner(run.output);
  const std::string tail = Native(c.tail);  // paths are the only "/" in the tails
  // Guards the substr below, which would throw on a transcript shorter than the expected tail.
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
  // Nothing but the tree and the directory of the fixture is left.
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  // The data tree and taken/ are the two entries; any result or projection file written in the top
  // folder would raise the count.
  EXPECT_EQ(entries, 2) << c.name;
  EXPECT_EQ(ProjectionFiles(), 0) << c.name;
}

// Letters fail at the month prompt, and impossible dates fail once the day of the start or end
// date is read. Path and product failures come after the hour lines or the printed result name.
// The lambda turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, PluvaccumFailure,
    testing::Values(
        FailureCase{"letters", "2016\nJuni\n",
                    "Jahr (JJJJ): Monat  (MM): EInOutError: Ungültige numerische Eingabe\r\n"},
        FailureCase{"no_29_february_2015", "2015\n2\n29\n2016\n",
                    "Jahr (JJJJ): Monat  (MM): Tag    (TT): "
                    "EConvertError: Ungültiges Argument zum Codieren des Datums\r\n"},
        FailureCase{"no_31_april", "2016\n4\n1\n2016\n4\n31\n",
                    "\r\n \r\nJahr (JJJJ): Monat  (MM): Tag    (TT): "
                    "EConvertError: Ungültiges Argument zum Codieren des Datums\r\n"},
        FailureCase{"month_minus_1", "2016\n-1\n1\n",
                    "Tag    (TT): EConvertError: Ungültiges Argument zum Codieren des Datums\r\n"},
        FailureCase{"target_directory_missing", "2016\n6\n1\n2016\n6\n2\ndata/\nnone/\n",
                    "Ausgabe Summe: none/Summe_20160601_20160602.asc\r\n"
                    "EInOutError: Ungültiger Dateiname - none/Summe_20160601_20160602.asc\r\n"},
        FailureCase{"no_product_in_the_period", "2016\n6\n4\n2016\n6\n5\ndata/\n\n",
                    "Fehler in: data/2016/06/raa01-rw_10000-1606042345-dwd---bin\r\n"
                    "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n"},
        FailureCase{"result_name_is_a_directory", "2016\n6\n1\n2016\n6\n2\ndata/\ntaken/\n",
                    "Ausgabe Summe: taken/Summe_20160601_20160602.asc\r\n"
                    "EInOutError: Dateizugriff verweigert\r\n"},
        FailureCase{"truncated_product", "2016\n6\n2\n2016\n6\n3\ndata/\n\n",
                    "data/2016/06/raa01-rw_10000-1606020050-dwd---bin\r\n"
                    "EInOutError: Versuch hinter dem Dateiende zu lesen\r\n"},
        FailureCase{"no_byte_3", "2016\n6\n3\n2016\n6\n4\ndata/\n\n",
                    "data/2016/06/raa01-rw_10000-1606030050-dwd---bin\r\n"
                    "EInOutError: Versuch hinter dem Dateiende zu lesen\r\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pluv
