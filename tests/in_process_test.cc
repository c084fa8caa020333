// Whole dialogues run in this process on the memory platform: the console,
// the clock and the working folder are injected, so even the banner is known.
#include <gtest/gtest.h>

#include "e2e.h"
#include "memory_platform.h"
#include "pluvaccum/pluvaccum.h"
#include "pluvconv/pluvconv.h"
#include "pluvcount/pluvcount.h"
#include "pluvscan/pluvscan.h"
#include "rwgen.h"

namespace pluv {
namespace {

TEST(InProcess, PluvconvWithItsWholeTranscript) {
  // Five answers name one product. After them the input is used up, and with input_error at 0 each
  // further read returns 0 with nothing got. The dialogue therefore ends on its next question, and
  // the expected transcript closes on a bare year prompt.
  MemoryPlatform platform("16\n06\n01\n12\n50\n");
  const std::string header = rwgen::Header("1606011250");
  platform.AddFile("raa01-rw_10000-1606011250-dwd---bin", rwgen::Product(header, rwgen::Ramp));
  EXPECT_EQ(RunPluvconv(platform, {}), 0);
  // The banner is known because Now is fixed, and ShortDate and LongTime format it as 11.12.2026
  // and 14:05:09.
  EXPECT_EQ(platform.output(),
            Lines({"VELMORA -AG Quillfeld-  11.12.2026  14:05:09", " ",
                   "Routine zum Einlesen und Umwandeln von RADOLAN RW binär Dateien",
                   "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)", " ",
                   "RADOLAN binär Dateiname: raa01-rw_10000-JJMMTTHHMM-dwd---bin.gz  (Binär Format)",
                   "AUSGABE ASCII Dateiname: raa01-rw_10000-JJMMTTHHMM-dwd---asc.asc (ASCII Format)",
                   " ",
                   "Jahr   (JJ): Monat  (MM): Tag    (TT): Stunde (HH): Minute (MM):  ",
                   "Folgende Datei wird umgewandelt: raa01-rw_10000-1606011250-dwd---bin", " ",
                   header + " ", " ", "Nächste Datei: ", " "}) +
                "Jahr   (JJ): ");
  const std::string* raster = platform.File("raa01-rw_10000-1606011250-dwd---asc.asc");
  // File gives null for a missing raster, so the assertion stops before the dereference below.
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(*raster, ExpectedRaster("NODATA_VALUE -2500", [](int x, int y) { return int{rwgen::Ramp(x, y)}; }));
}

TEST(InProcess, PluvaccumOnATreeInMemory) {
  // Answers: from 1 June 2016 to 2 June 2016, products under data/, results into out/.
  MemoryPlatform platform("2016\n6\n1\n2016\n6\n2\ndata/\nout/\n");
  // AddFile makes data, data/2016 and data/2016/06 known as folders, so they need no AddDirectory.
  platform.AddFile("data/2016/06/" + rwgen::ProductName(2016, 6, 1, 7, 45),
                   rwgen::Product(rwgen::Header("1606010745"), rwgen::Ramp));
  // The target must be added itself: with no file below it, creating the sum there would find no
  // parent folder and get kPathNotFound.
  platform.AddDirectory("out");
  EXPECT_EQ(RunPluvaccum(platform, {}), 0);
  const std::string& out = platform.output();
  // Forty-four characters of banner plus the two-byte line end make 46.
  EXPECT_EQ(out.substr(0, 46), "VELMORA -AG Quillfeld-  11.12.2026  14:05:09\r\n");
  // Two dates one day apart count as one day.
  EXPECT_NE(out.find("  von Datum: 01.06.2016\r\n  bis Datum: 02.06.2016\r\nAnzahl Tage: 1\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("\r\ndata/2016/06/raa01-rw_10000-1606010745-dwd---bin\r\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("Ausgabe Summe: out/Summe_20160601_20160602.asc\r\n"));
  const std::string* raster = platform.File("out/Summe_20160601_20160602.asc");
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(*raster, ExpectedRaster("NODATA_VALUE -1", [](int x, int y) { return int{rwgen::Ramp(x, y)}; }));
}

// Command lines a hostile user or a broken script might pass: each is
// refused with one complaint and the usage on standard error, or runs to
// its report; nothing crashes, nothing is asked, nothing is read from
// standard input.
TEST(InProcess, HostileCommandLines) {
  using Run = int (*)(Platform&, const std::vector<std::string>&);
  const std::pair<std::string, Run> tools[] = {
      {"pluvconv", RunPluvconv}, {"pluvaccum", RunPluvaccum}, {"pluvcount", RunPluvcount}, {"pluvscan", RunPluvscan}};
  const std::string day = "--von=2016-06-01";
  // Every call goes to every tool, so options foreign to a tool are among them, beside bare
  // dashes, an embedded NUL, a terminal escape, 100000 digits and a 5000-character name.
  const std::vector<std::vector<std::string>> calls = {
      {"--"}, {"-"}, {"="}, {"--="}, {"--von="}, {"--von", "--bis"}, {day, "--bis=2016-06-01", "--", "data/", "out/"},
      {day, "--bis=2016-06-01", "data/", "out/", "--schwellen", "1,2,3,4,5", "--schwelle", "1", "--fenster", "1,1,1,1"},
      {day, "--bis=2016-06-01", "data/", "out/", "--schwellen=" + std::string(100000, '9')},
      {day, "--bis=2016-06-01", "data/", "out/", "--schwelle", "-2147483648", "--fenster", "900,1,900,1"},
      {day, "--bis=99999-01-01", "data/", "out/"}, {day, "--bis=2016-06-01", std::string("da\0ta/", 6), "out/"},
      {"--ziel", "out/", "\x1b]0;x\x07-dwd---bin"}, {"--ziel", "out/", std::string(5000, 'x') + "-dwd---bin.gz"},
      {"--ziel"}, {"--ziel=out/", "--ziel", "--ziel"}, {std::string(1, '\0')}, {"--help=1"}, {"-h", "--von"},
  };
  for (const auto& [name, run] : tools) {
    for (const std::vector<std::string>& args : calls) {
      MemoryPlatform platform;
      platform.input_error = 5;  // reading standard input fails at once
      platform.AddDirectory("data");
      platform.AddDirectory("out");
      // With empty input and input_error set, a tool that falls into the dialogue gets an error at
      // its first read instead of waiting.
      const int status = run(platform, args);
      EXPECT_TRUE(status == 0 || status == 1 || status == 2) << name << " " << args[0];
      // Status 2 is a refused call: the complaint begins with the tool's name, and standard output
      // stays empty.
      if (status == 2) {
        EXPECT_TRUE(platform.errors().starts_with(name + ": ")) << name << " " << args[0];
        EXPECT_EQ(platform.output(), "") << name << " " << args[0];
      }
    }
  }
}

}  // namespace
}  // namespace pluv
