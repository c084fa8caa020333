// pluvcount end to end: five thresholds, five rasters of counts.
#include <filesystem>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

// Text that follows the banner line, before the period dialogue.
const std::string kTitle = Lines({
    "Ermittlung von Überschreitungshäufigkeiten aus 1h-RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)",
    " ",
});

// The threshold block, answered.
const std::string kThresholdPrompts =
    "Bitte geben Sie 5 1h-Niederschlagssummenschwellen ein:\r\n"
    "N_Summenschwelle 1 (10-tel mm):  \r\n"
    "N_Summenschwelle 2 (10-tel mm):  \r\n"
    "N_Summenschwelle 3 (10-tel mm):  \r\n"
    "N_Summenschwelle 4 (10-tel mm):  \r\n"
    "N_Summenschwelle 5 (10-tel mm):  \r\n";

// One announcement per raster, in the order written; a name repeated in the list is announced
// twice.
std::string Announce(std::initializer_list<std::string> names) {
  std::string text;
  for (const std::string& name : names) text += "Ausgabe Haeufigkeit: " + name + "\r\n";
  return text;
}

// Count rasters mark cells with no usable hour as -1.
std::string CountRaster(const std::function<int(int, int)>& count) {
  return ExpectedRaster("NODATA_VALUE -1", count);
}

// The value of a cell is its column mod 200; every 7th row has reading 1,
// every 11th reading 10 and every 13th reading 1000.
std::uint16_t Mixed(int x, int y) {
  // The row tests run in order, so y = 91 (divisible by 7 and 13) gets reading 1000 and y = 77 (by
  // 7 and 11) gets reading 10; the values stay between 0 and 199.
  std::uint16_t flags = y % 13 == 0 ? 0x8000 : y % 11 == 0 ? 0x2000 : y % 7 == 0 ? 0x1000 : 0;
  return static_cast<std::uint16_t>(flags | x % 200);
}
// Rows of reading 10 or 1000 never count; rows of reading 0 or 1 do, so y = 7 counts.
bool Counts(int y) { return y % 13 != 0 && y % 11 != 0; }

using Pluvcount = PeriodToolTest;

TEST_F(Pluvcount, CountsTheHoursThatReachEachThreshold) {
  // Two hours of the same field, so each counted cell scores 2 for them.
  PutProduct(2016, 6, 1, 0, 50, Mixed);
  PutProduct(2016, 6, 1, 7, 50, Mixed);
  PutProduct(2016, 6, 1, 7, 45, rwgen::Zero);  // never read beside minute 50
  // Swapping the arguments puts the row classes into the columns.
  PutProduct(2016, 6, 1, 9, 45, [](int x, int y) { return Mixed(y, x); });
  // In any order; 0 counts every usable hour, 4096 is never reached.
  RunResult run = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n150\n50\n0\n4096\n199\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  const std::string name = "Haeufigkeit_20160601_20160602_";
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                kThresholdPrompts + kPathPrompts +
                DayLines("data/", 2016, 6, 1, {{0, 50}, {7, 50}, {9, 45}}) +
                Announce({name + "150.asc", name + "50.asc", name + "0.asc", name + "4096.asc",
                          name + "199.asc"}));
  for (int threshold : {150, 50, 0, 4096, 199}) {
    EXPECT_EQ(File(name + std::to_string(threshold) + ".asc"),
              CountRaster([threshold](int x, int y) {
                // Two hours of Mixed(x, y), one of Mixed(y, x); a value equal
                // to the threshold counts.
                return 2 * (Counts(y) && x % 200 >= threshold) + (Counts(x) && y % 200 >= threshold);
              }))
        << threshold;
    EXPECT_EQ(File(name + std::to_string(threshold) + ".prj"), kProjectionFile) << threshold;
  }
  // One projection file beside each of the five rasters.
  EXPECT_EQ(ProjectionFiles(), 5);
}

TEST_F(Pluvcount, ThresholdTextsInTheNames) {
  // 12345 is cut to 1234 and so shares the name of 1234: announced twice, the
  // later raster (of 1234, reached in the odd columns) replaces the earlier
  // (of 12345, all zeros). -4096 is cut to -409.
  PutProduct(2016, 6, 1, 3, 50, Mixed);
  // Odd columns hold 1300, which reaches 1234 and 1000; Mixed's values never exceed 199.
  PutProduct(2016, 6, 1, 4, 50, [](int x, int) { return static_cast<std::uint16_t>(x % 2 ? 1300 : 0); });
  RunResult run = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n12345\n-7\n-4096\n1234\n1000\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  const std::string name = "Haeufigkeit_20160601_20160602_";
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                kThresholdPrompts + kPathPrompts + DayLines("data/", 2016, 6, 1, {{3, 50}, {4, 50}}) +
                Announce({name + "1234.asc", name + "-7.asc", name + "-409.asc", name + "1234.asc",
                          name + "1000.asc"}));
  EXPECT_EQ(File(name + "1234.asc"), CountRaster([](int x, int) { return x % 2; }));
  // Every value is at least -7, so each usable hour counts: hour 3 only where Counts(y), hour 4
  // always.
  EXPECT_EQ(File(name + "-7.asc"), CountRaster([](int, int y) { return int{Counts(y)} + 1; }));
  // All values are 0 or more, so -409 counts exactly the same hours as -7.
  EXPECT_EQ(File(name + "-409.asc"), File(name + "-7.asc"));
}

// A run that reads no product writes none of its rasters; the rasters of
// an earlier run under the same names stay as they were.
TEST_F(Pluvcount, NoProductInThePeriodIsAFailure) {
  PutProduct(2016, 6, 1, 3, 50, Mixed);
  std::filesystem::create_directory(dir_ / "out");
  // One period that reads no product, with the transcript that results and the raster name used to
  // seed out/.
  struct Case {
    std::string input;
    std::string transcript;  // after the title
    std::string name;        // the rasters' names under out/, without the threshold
  };
  // A period of one day gives 0 days and no walk, the end before the start gives -2, and 2 to 3
  // June is walked but holds no product.
  const Case cases[] = {
      {"2016\n6\n1\n2016\n6\n1\n",
       PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 1), 0) +
           kThresholdPrompts + kPathPrompts,
       "Haeufigkeit_20160601_20160601_"},
      {"2016\n6\n1\n2016\n5\n30\n",
       PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 5, 30), -2) +
           kThresholdPrompts + kPathPrompts,
       "Haeufigkeit_20160601_20160530_"},
      {"2016\n6\n2\n2016\n6\n3\n",
       PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 2), TargetDate(2016, 6, 3), 1) +
           kThresholdPrompts + kPathPrompts + DayLines("data/", 2016, 6, 2),
       "Haeufigkeit_20160602_20160603_"},
  };
  for (const Case& c : cases) {
    for (int k = 1; k <= 5; ++k) {
      // Files named for thresholds 1 to 5, the ones typed below; afterwards they must be
      // unchanged.
      rwgen::WriteFile(dir_ / ("out/" + c.name + std::to_string(k) + ".asc"), "earlier " + std::to_string(k));
    }
    RunResult run = Run("pluvcount", c.input + "1\n2\n3\n4\n5\ndata/\nout/\n");
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(AfterBanner(run.output),
              kTitle + c.transcript + "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n")
        << c.name;
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(File("out/" + c.name + std::to_string(k) + ".asc"), "earlier " + std::to_string(k)) << c.name;
    }
  }
  EXPECT_EQ(ProjectionFiles(), 0);
}

TEST_F(Pluvcount, ThirdRasterRefusedLeavesTheFirstTwoComplete) {
  PutProduct(2016, 6, 1, 3, 50, Mixed);
  const std::string name = "Haeufigkeit_20160601_20160602_";
  // A directory in place of the third raster's name, so that write is refused.
  std::filesystem::create_directory(dir_ / (name + "30.asc"));
  RunResult run = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n10\n20\n30\n40\n50\ndata/\n\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                kThresholdPrompts + kPathPrompts + DayLines("data/", 2016, 6, 1, {{3, 50}}) +
                Announce({name + "10.asc", name + "20.asc", name + "30.asc"}) +
                "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_EQ(File(name + "10.asc"),
            CountRaster([](int x, int y) { return int{Counts(y) && x % 200 >= 10}; }));
  EXPECT_EQ(File(name + "20.asc"),
            CountRaster([](int x, int y) { return int{Counts(y) && x % 200 >= 20}; }));
  // The run stops at the refusal, so the later thresholds never get a raster.
  EXPECT_FALSE(Exists(name + "40.asc"));
  EXPECT_FALSE(Exists(name + "50.asc"));
  EXPECT_EQ(File(name + "10.prj"), kProjectionFile);
  EXPECT_EQ(File(name + "20.prj"), kProjectionFile);
  // Only the two complete rasters got projection files.
  EXPECT_EQ(ProjectionFiles(), 2);
}

TEST_F(Pluvcount, SecondProjectionFileRefusedEndsTheRunBeforeTheThirdRaster) {
  PutProduct(2016, 6, 1, 3, 50, Mixed);
  const std::string name = "Haeufigkeit_20160601_20160602_";
  // Here the refusal comes at the second projection file: raster 20 is written, then its
  // projection fails.
  std::filesystem::create_directory(dir_ / (name + "20.prj"));
  RunResult run = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n10\n20\n30\n40\n50\ndata/\n\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                kThresholdPrompts + kPathPrompts + DayLines("data/", 2016, 6, 1, {{3, 50}}) +
                Announce({name + "10.asc", name + "20.asc"}) +
                "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_EQ(File(name + "20.asc"),
            CountRaster([](int x, int y) { return int{Counts(y) && x % 200 >= 20}; }));
  EXPECT_EQ(File(name + "10.prj"), kProjectionFile);
  EXPECT_FALSE(Exists(name + "30.asc"));
  EXPECT_EQ(ProjectionFiles(), 1);
}

TEST_F(Pluvcount, FailuresBeforeTheRastersWriteNothing) {
  const std::string whole = rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 1, 4, 50)), Mixed);
  PutBytes(2016, 6, 1, 4, 50, rwgen::Truncated(whole, whole.size() / 2));
  // The word "zwanzig" for the second threshold ends the run within the dialogue.
  RunResult letters = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n10\nzwanzig\n");
  EXPECT_EQ(letters.status, 1);
  EXPECT_EQ(AfterBanner(letters.output),
            kTitle + PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                "Bitte geben Sie 5 1h-Niederschlagssummenschwellen ein:\r\n"
                "N_Summenschwelle 1 (10-tel mm):  \r\n"
                "N_Summenschwelle 2 (10-tel mm): EInOutError: Ungültige numerische Eingabe\r\n");

  // This run gets past the dialogue and fails on the product that was cut to half its length.
  RunResult truncated = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n10\n20\n30\n40\n50\ndata/\n\n");
  EXPECT_EQ(truncated.status, 1);
  const std::string dir = Native("data/2016/06/");
  EXPECT_EQ(AfterBanner(truncated.output),
            kTitle + PeriodDialogue(kSearchQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                kThresholdPrompts + kPathPrompts +
                DayLines("data/", 2016, 6, 1, {}, 4) + dir +
                rwgen::ProductName(2016, 6, 1, 4, 50) +
                "\r\nEInOutError: Versuch hinter dem Dateiende zu lesen\r\n");
  int entries = 0;
  // Only top-level entries are counted; neither failure may have left a raster or projection file
  // beside data/.
  for (auto& entry : std::filesystem::directory_iterator(dir_.path())) entries += entry.exists();
  EXPECT_EQ(entries, 1);  // data/ alone
}

}  // namespace
}  // namespace pluv
