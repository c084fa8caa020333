// pluvconv end to end: the dialogue, the echo of the header, the raster.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "e2e.h"
#include "rwgen.h"
#include "target.h"

namespace pluv {
namespace {

// Expected opening text that comes after the banner line and before the first prompt; every
// transcript below starts with it, so a change to the program's greeting must be copied here byte
// for byte.
const std::string kStart = Lines({
    " ",
    "Routine zum Einlesen und Umwandeln von RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)",
    " ",
    "RADOLAN binär Dateiname: raa01-rw_10000-JJMMTTHHMM-dwd---bin.gz  (Binär Format)",
    "AUSGABE ASCII Dateiname: raa01-rw_10000-JJMMTTHHMM-dwd---asc.asc (ASCII Format)",
    " ",
});
// The year prompt alone; each run here ends with one unanswered year prompt, since the dialogue
// starts again and then meets the end of input.
const std::string kYear = "Jahr   (JJ): ";
// All five prompts as a full dialogue shows them: the typed answers never reach the output, so the
// prompts run on without line breaks.
const std::string kPrompts =
    "Jahr   (JJ): Monat  (MM): Tag    (TT): Stunde (HH): Minute (MM): ";

// The console lines of one product converted.
std::string Converted(const std::string& product, const std::string& header_echo) {
  // The header bytes are echoed as they stand, between lines of a single space; the closing
  // "Nächste Datei" block comes before the dialogue starts again.
  return " \r\nFolgende Datei wird umgewandelt: " + product + "\r\n \r\n" + header_echo +
         " \r\n \r\nNächste Datei: \r\n \r\n";
}

// A cell of every flag nibble: the nibble cycles with the column, the value
// with the row.
std::uint16_t AllNibbles(int x, int y) {
  // Shifting first and then or-ing keeps the value under 4096, so it never spills into the flag
  // nibble; x = 17, y = 2 gives nibble 1 and value 27, so 0x101B.
  return static_cast<std::uint16_t>((x % 16) << 12 | (y * 5 + x) % 4096);
}

// What pluvconv writes for a cell word: readings 0 and 1 the value, 10 and
// 1000 its negation, anything else 0.
int Converted(std::uint16_t word) {
  // The low 12 bits are the value; the switch picks the sign, or 0, from the top nibble, so 0x2005
  // becomes -5 and 0x4063 becomes 0.
  const int value = word & 0x0FFF;
  switch (word >> 12) {
    case 0b0000: case 0b0001: return value;
    case 0b0010: case 0b1000: return -value;
    default: return 0;
  }
}

// Each test gets a fresh TempDir: Put writes products into it, and pluvconv runs there with the
// typed answers on its standard input.
class Pluvconv : public testing::Test {
 protected:
  void Put(const std::string& name, const std::string& bytes) { rwgen::WriteFile(dir_ / name, bytes); }
  // Only checks that hold for every run are made here (no timeout, no signal, nothing on the error
  // stream); exit status and output differ by case and are left to the tests.
  RunResult Convert(const std::string& input, Output output = Output::kFile) {
    RunResult run = RunProgram("pluvconv", dir_.path(), input, OutputTo(output));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.errors, "");
    return run;
  }
  std::string File(const std::string& name) { return ReadWholeFile(dir_ / name); }

  TempDir dir_;
  // The stamp here must match the answers 16, 09, 01, 12, 50 that the tests type, or the product
  // name the program forms will not be found.
  const std::string header_ = rwgen::Header("1609011250");
  const std::string product_ = "raa01-rw_10000-1609011250-dwd---bin";
  const std::string raster_ = "raa01-rw_10000-1609011250-dwd---asc.asc";
  const std::string projection_ = "raa01-rw_10000-1609011250-dwd---asc.prj";
};

TEST_F(Pluvconv, ConvertsAProductIntoARasterBesideIt) {
  Put(product_, rwgen::Product(header_, AllNibbles));
  RunResult run = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(run.status, 0);
  // One dialogue, the conversion of the one product, then the year prompt again, where the end of
  // input stops the run.
  EXPECT_EQ(AfterBanner(run.output), kStart + kPrompts + Converted(product_, header_) + kYear);
  const std::string raster = File(raster_);
  EXPECT_EQ(raster, ExpectedRaster("NODATA_VALUE -2500",
                                   [](int x, int y) { return Converted(AllNibbles(x, y)); }));
  EXPECT_EQ(File(projection_), kProjectionFile);
}

TEST_F(Pluvconv, NoDataWordBecomesTheNoDataValue) {
  // 0x29C4 in the south-west corner, high byte 128 with 57 beside it.
  Put(product_, rwgen::Product(header_, [](int x, int y) -> std::uint16_t {
        if (x == 1 && y == 1) return rwgen::kNoData;
        if (x == 2 && y == 1) return 0x8000 | 57;
        return 3;
      }));
  RunResult run = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(run.status, 0);
  // The raster's last line starts with (1,1) as -2500 and (2,1) as -57, since nibble 1000 is
  // negated; it then has 898 cells of 3 for x = 3 to 900, each followed by a space.
  std::string bottom_row = "-2500 -57 ";
  for (int x = 3; x <= 900; ++x) bottom_row += "3 ";
  const std::string raster = File(raster_);
  // Without this guard, substr would throw out_of_range on a raster shorter than the expected row
  // instead of failing cleanly.
  ASSERT_GT(raster.size(), bottom_row.size());
  EXPECT_EQ(raster.substr(raster.size() - bottom_row.size()), bottom_row);
}

TEST_F(Pluvconv, AnswersFormTheNameAsTyped) {
  // A four-digit year gives its first two digits; a single 9 gives a shorter
  // name, which is not there: the dialogue starts again without a word.
  Put(product_, rwgen::Product(header_, rwgen::Zero));
  // The name is formed from the answers as typed, so "50 extra" still gives minute 50.
  RunResult run = Convert("16\n9\n01\n12\n50\n1609\n09\n01\n12\n50 extra\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output),
            kStart + kPrompts + kPrompts + Converted(product_, header_) + kYear);
  // 96 bytes come before the cells, then 900 × 900 = 810,000 cells of Zero at two bytes each ("0"
  // and its separator).
  EXPECT_EQ(File(raster_).size(), 96u + 2 * 810'000u);
}

TEST_F(Pluvconv, EachRasterShowsItsOwnProductOnly) {
  // The second product's cells of reading 100 are 0 in its raster, not the
  // values of the first product.
  const std::string second = "raa01-rw_10000-1609011350-dwd---bin";
  Put(product_, rwgen::Product(header_, rwgen::Ramp));
  Put(second, rwgen::Product(rwgen::Header("1609011350"), [](int x, int) -> std::uint16_t {
        // Even columns carry nibble 0100, which Converted maps to 0, and odd columns carry 5; a
        // raster that kept the first product's Ramp values would differ in the even columns.
        return x % 2 == 0 ? 0x4000 | 99 : 5;
      }));
  // Two full dialogues in one run; the second asks for hour 13, the second product's stamp.
  RunResult run = Convert("16\n09\n01\n12\n50\n16\n09\n01\n13\n50\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kStart + kPrompts + Converted(product_, header_) + kPrompts +
                                         Converted(second, rwgen::Header("1609011350")) + kYear);
  EXPECT_EQ(File("raa01-rw_10000-1609011350-dwd---asc.asc"),
            ExpectedRaster("NODATA_VALUE -2500", [](int x, int) { return x % 2 == 0 ? 0 : 5; }));
  EXPECT_EQ(File(raster_), ExpectedRaster("NODATA_VALUE -2500", [](int x, int y) {
              return int{rwgen::Ramp(x, y)};
            }));
}

TEST_F(Pluvconv, EndOfInputInTheMiddleOfTheDialogueEndsAtTheNextYear) {
  // The input stops after the month: the remaining prompts still print, the name they form is not
  // found, and the next year prompt meets the end of input.
  RunResult run = Convert("16\n09");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kStart + kPrompts + kYear);
  RunResult empty = Convert("");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(AfterBanner(empty.output), kStart + kYear);
}

TEST_F(Pluvconv, ShortProductFailsAfterItsHeaderAndLeavesTheRasterEmpty) {
  // The cells take 810,000 × 2 = 1,620,000 bytes, so the file ends exactly one byte short of the
  // last cell.
  Put(product_, rwgen::Truncated(rwgen::Product(header_, rwgen::Ramp), header_.size() + 1'619'999));
  RunResult run = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kStart + kPrompts + " \r\nFolgende Datei wird umgewandelt: " + product_ +
                "\r\n \r\n" + header_ + " \r\nEInOutError: Versuch hinter dem Dateiende zu lesen\r\n");
  // The raster exists but is empty, while the projection file is missing; so the raster is opened
  // before the cells are read, and the projection file comes only after a complete raster.
  EXPECT_TRUE(std::filesystem::exists(dir_ / raster_));
  EXPECT_EQ(File(raster_), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / projection_));
}

TEST_F(Pluvconv, ProductWithoutByte3IsEchoedThenTheReportFollowsOnItsLine) {
  // With no header end, all 5000 bytes are echoed as the header, and the report follows straight
  // after them, without the " \r\n" that a whole header gets.
  const std::string bytes = rwgen::WithoutHeaderEnd(5000);
  Put(product_, bytes);
  RunResult run = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output), kStart + kPrompts + " \r\nFolgende Datei wird umgewandelt: " +
                                         product_ + "\r\n \r\n" + bytes +
                                         "EInOutError: Versuch hinter dem Dateiende zu lesen\r\n");
  EXPECT_EQ(File(raster_), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / projection_));
}

TEST_F(Pluvconv, ProductOfAnotherGridIsEchoedThenRefused) {
  const std::string header = rwgen::ClimatologyHeader("1609011250");
  // A product on another grid: its header is echoed in full before the refusal, which names the
  // product.
  Put(product_, rwgen::ClimatologyProduct(header, rwgen::ClimatologyRainField(12)));
  RunResult run = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output), kStart + kPrompts + " \r\nFolgende Datei wird umgewandelt: " +
                                         product_ + "\r\n \r\n" + header + " \r\n" +
                                         "EInOutError: Kein Raster 900x 900 (GP1100x 900) - " + product_ +
                                         "\r\n");
  EXPECT_EQ(File(raster_), "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / projection_));
}

// Three obstacles are tried in turn in the same directory, and each is removed before the next;
// one left in place would change the next case's report.
TEST_F(Pluvconv, RasterOrProjectionFileThatCannotBeWritten) {
  Put(product_, rwgen::Product(header_, rwgen::Ramp));
  const std::string before = kStart + kPrompts + " \r\nFolgende Datei wird umgewandelt: " +
                             product_ + "\r\n \r\n";

  // A directory of the raster's name: refused before the header is read.
  std::filesystem::create_directory(dir_ / raster_);
  RunResult taken = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(taken.status, 1);
  // The refusal comes right after the "Folgende Datei" block, before any header echo, so the
  // raster is opened before the product's header is read.
  EXPECT_EQ(AfterBanner(taken.output), before + "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / projection_));
  std::filesystem::remove(dir_ / raster_);

  // A full disk: the raster name is a link to /dev/full.
  ASSERT_EQ(::symlink("/dev/full", (dir_ / raster_).c_str()), 0);
  RunResult full = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(AfterBanner(full.output),
            before + header_ + " \r\nEInOutError: Zu wenig Speicherplatz\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / projection_));
  std::filesystem::remove(dir_ / raster_);

  // A directory of the projection file's name: refused after the raster
  // is complete, with the raster's report.
  std::filesystem::create_directory(dir_ / projection_);
  RunResult prj_taken = Convert("16\n09\n01\n12\n50\n");
  EXPECT_EQ(prj_taken.status, 1);
  EXPECT_EQ(AfterBanner(prj_taken.output),
            before + header_ + " \r\nEInOutError: Dateizugriff verweigert\r\n");
  // The raster is complete with the Ramp values even though the run fails at the projection file.
  EXPECT_EQ(File(raster_), ExpectedRaster("NODATA_VALUE -2500", [](int x, int y) {
              return int{rwgen::Ramp(x, y)};
            }));
}

TEST_F(Pluvconv, OutputThatCannotBeWrittenEndsTheRunWithStatus1) {
  Put(product_, rwgen::Product(header_, rwgen::Ramp));
  // Standard output closed, or a pipe with no reader: each must end the run with status 1.
  for (Output output : {Output::kClosed, Output::kBrokenPipe}) {
    RunResult run = Convert("16\n09\n01\n12\n50\n", output);
    EXPECT_EQ(run.status, 1);
  }
}

// True when `text` has the form `pattern`, in which "9" stands for one
// digit, "#" for one or more digits and "@" for "AM" or "PM".
bool HasForm(std::string_view text, std::string_view pattern) {
  // t is the position in text; each pattern character consumes text from t or fails, and t never
  // passes text.size(), so substr never throws.
  std::size_t t = 0;
  for (char p : pattern) {
    // The bounds check comes first, so the end of the text counts as "no digit" and is never read
    // past.
    auto digit = [&] { return t < text.size() && text[t] >= '0' && text[t] <= '9'; };
    if (p == '9' || p == '#') {
      if (!digit()) return false;
      ++t;
      while (p == '#' && digit()) ++t;
    } else if (p == '@') {
      if (text.substr(t, 2) != "AM" && text.substr(t, 2) != "PM") return false;
      t += 2;
    } else {
      if (t >= text.size() || text[t] != p) return false;
      ++t;
    }
  }
  // Text left after the pattern has been used up makes the match fail.
  return t == text.size();
}

TEST_F(Pluvconv, BannerTellsDateAndTimeInTheUsersForm) {
  RunResult run = Convert("");
  // C.UTF-8 writes dates as 12/11/26 and times as 14:05:09; Wine's default
  // locale as 12/11/2026 and 2:05:09 PM.
  const std::string banner = run.output.substr(0, run.output.find("\r\n") + 2);
  // The expected form depends on the target, since the banner is written in the locale's short
  // date and time.
  EXPECT_TRUE(HasForm(banner, TargetIsWindows() ? "VELMORA -AG Quillfeld-  #/#/9999  #:99:99 @\r\n"
                                                : "VELMORA -AG Quillfeld-  99/99/99  99:99:99\r\n"))
      << banner;
}

}  // namespace
}  // namespace pluv
