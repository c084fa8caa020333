// What every program does when things go wrong around it: full disks,
// missing permissions, names that cannot be files, damaged products, an
// unwritable standard output and hostile standard input. Each case ends
// with its one report line and status 1 (or a normal end), never with a
// crash or a hang, and leaves on disk what docs/failures.md says.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;

// The period of one day, 1 June 2016, and the paths data/ and `target`.
std::string Day(const std::string& target = "") { return "2016\n6\n1\n2016\n6\n2\ndata/\n" + target + "\n"; }

// The answers of each period tool for one day, up to and including the paths.
std::string Answers(const std::string& program, const std::string& target = "") {
  const std::string period = "2016\n6\n1\n2016\n6\n2\n";
  const std::string paths = "data/\n" + target + "\n";
  if (program == "pluvcount") return period + "10\n20\n30\n40\n50\n" + paths;
  if (program == "pluvscan") return period + "150\n1\n900\n1\n900\n" + paths;
  return period + paths;
}

// The name of the first result of each period tool for that day.
std::string Result(const std::string& program) {
  if (program == "pluvcount") return "Haeufigkeit_20160601_20160602_10.asc";
  if (program == "pluvscan") return "Ueberschr_20160601_20160602_150.txt";
  return "Summe_20160601_20160602.asc";
}
// Its projection file (pluvscan writes none).
std::string Projection(const std::string& program) {
  const std::string result = Result(program);
  return result.substr(0, result.size() - 4) + ".prj";
}
std::string Announce(const std::string& program, const std::string& name) {
  if (program == "pluvcount") return "Ausgabe Haeufigkeit: " + name + "\r\n";
  if (program == "pluvscan") return "Ausgabe Überschreitungen: " + name + "\r\n";
  return "Ausgabe Summe: " + name + "\r\n";
}

const char* const kPeriodTools[] = {"pluvaccum", "pluvcount", "pluvscan"};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every cell 200: lots of hits and sums.
std::uint16_t Wet(int, int) { return 200; }

using Faults = PeriodToolTest;

TEST_F(Faults, FullDiskWhileTheResultIsWritten) {
  PutProduct(2016, 6, 1, 0, 50, Wet);
  const std::string product = "data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50) + "\r\n";
  for (const char* program : kPeriodTools) {
    ASSERT_EQ(::symlink("/dev/full", (dir_ / Result(program)).c_str()), 0);
    RunResult run = Run(program, Answers(program));
    EXPECT_EQ(run.status, 1) << program;
    // The list of pluvscan fills and is written while the product is searched.
    const std::string tail = std::string(program) == "pluvscan"
                                 ? product + "EInOutError: Zu wenig Speicherplatz\r\n"
                                 : Announce(program, Result(program)) +
                                       "EInOutError: Zu wenig Speicherplatz\r\n";
    EXPECT_TRUE(EndsWith(run.output, tail)) << program << "\n" << run.output;
    fs::remove(dir_ / Result(program));
  }
  EXPECT_EQ(ProjectionFiles(), 0);

  // The disk is full when the projection file is written: the raster is
  // complete, the report is the raster's.
  for (const char* program : {"pluvaccum", "pluvcount"}) {
    ASSERT_EQ(::symlink("/dev/full", (dir_ / Projection(program)).c_str()), 0);
    RunResult run = Run(program, Answers(program));
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_TRUE(EndsWith(run.output, Announce(program, Result(program)) +
                                         "EInOutError: Zu wenig Speicherplatz\r\n"))
        << program << "\n" << run.output;
    const int value = std::string(program) == "pluvcount" ? 1 : 200;  // threshold 10 reached once
    EXPECT_EQ(File(Result(program)), ExpectedRaster("NODATA_VALUE -1", [&](int, int) { return value; }))
        << program;
  }
  rwgen::WriteFile(dir_ / "raa01-rw_10000-1606010050-dwd---bin", rwgen::Product("RW\x03", Wet));
  ASSERT_EQ(::symlink("/dev/full", (dir_ / "raa01-rw_10000-1606010050-dwd---asc.prj").c_str()), 0);
  RunResult conv = Run("pluvconv", "16\n06\n01\n00\n50\n");
  EXPECT_EQ(conv.status, 1);
  EXPECT_TRUE(EndsWith(conv.output, "RW\x03 \r\nEInOutError: Zu wenig Speicherplatz\r\n")) << conv.output;
  EXPECT_EQ(File("raa01-rw_10000-1606010050-dwd---asc.asc"),
            ExpectedRaster("NODATA_VALUE -2500", [](int, int) { return 200; }));
}

TEST_F(Faults, PermissionDenied) {
  const std::string why = WhyNotUnprivileged();
  if (!why.empty()) GTEST_SKIP() << "cannot drop privileges: " << why;
  const RunOptions nobody = Unprivileged();
  fs::permissions(dir_.path(), fs::perms::all);
  PutProduct(2016, 6, 1, 0, 50, Wet);
  const std::string product = "data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50);

  // A product that may not be read: the run ends at it; no raster is
  // written, the list of pluvscan keeps the hits of the hour before it.
  PutProduct(2016, 5, 31, 23, 50, Wet);
  fs::permissions(dir_ / product, fs::perms::none);
  for (const char* program : kPeriodTools) {
    // From 31 May: the product of 23:50 is read, then the one that may not be.
    RunResult run = Run(program, "2016\n5\n31\n" + Answers(program).substr(9), nobody);
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_TRUE(EndsWith(run.output, product + "\r\nEInOutError: Dateizugriff verweigert\r\n"))
        << program << "\n" << run.output;
    std::string result = Result(program);
    result.replace(result.find("20160601"), 8, "20160531");
    if (std::string(program) == "pluvscan") {
      std::string hits;
      for (int y = 1; y <= 900; ++y) {
        for (int x = 1; x <= 900; ++x) hits += std::to_string(x) + " " + std::to_string(y) + " 1605312350 200\r\n";
      }
      EXPECT_EQ(File(result), hits);
    } else {
      EXPECT_FALSE(Exists(result)) << program;
    }
  }
  EXPECT_EQ(ProjectionFiles(), 0);
  fs::copy_file(dir_ / product, dir_ / "raa01-rw_10000-1606010050-dwd---bin");
  fs::permissions(dir_ / "raa01-rw_10000-1606010050-dwd---bin", fs::perms::none);
  RunResult conv = Run("pluvconv", "16\n06\n01\n00\n50\n", nobody);
  EXPECT_EQ(conv.status, 1);
  EXPECT_TRUE(EndsWith(conv.output, "Folgende Datei wird umgewandelt: raa01-rw_10000-1606010050-dwd---bin\r\n"
                                    " \r\nEInOutError: Dateizugriff verweigert\r\n"))
      << conv.output;
  EXPECT_FALSE(Exists("raa01-rw_10000-1606010050-dwd---asc.asc"));
  EXPECT_EQ(ProjectionFiles(), 0);
  fs::permissions(dir_ / product, fs::perms::owner_read | fs::perms::others_read);

  // A target folder that may not be written.
  fs::create_directory(dir_ / "ro");
  fs::permissions(dir_ / "ro", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  for (const char* program : kPeriodTools) {
    RunResult run = Run(program, Answers(program, "ro/"), nobody);
    EXPECT_EQ(run.status, 1) << program;
    EXPECT_TRUE(EndsWith(run.output, Announce(program, "ro/" + Result(program)) +
                                         "EInOutError: Dateizugriff verweigert\r\n"))
        << program << "\n" << run.output;
  }
  // A raster that exists and may not be replaced.
  rwgen::WriteFile(dir_ / "raa01-rw_10000-1606010050-dwd---asc.asc", "old");
  fs::permissions(dir_ / "raa01-rw_10000-1606010050-dwd---asc.asc", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(dir_ / "raa01-rw_10000-1606010050-dwd---bin", fs::perms::owner_read | fs::perms::others_read);
  conv = Run("pluvconv", "16\n06\n01\n00\n50\n", nobody);
  EXPECT_EQ(conv.status, 1);
  EXPECT_TRUE(EndsWith(conv.output, " \r\nEInOutError: Dateizugriff verweigert\r\n")) << conv.output;
  EXPECT_EQ(File("raa01-rw_10000-1606010050-dwd---asc.asc"), "old");
  EXPECT_EQ(ProjectionFiles(), 0);
}

TEST_F(Faults, NamesThatCannotBeFiles) {
  PutProduct(2016, 6, 1, 0, 50, rwgen::Zero);
  fs::create_directory(dir_ / "taken");
  for (const char* program : kPeriodTools) {
    fs::create_directory(dir_ / ("taken/" + Result(program)));
  }
  const std::string long_target(250, 't');  // with the result name over 259 characters
  for (const char* program : kPeriodTools) {
    struct Case {
      std::string target, report;
    };
    const Case cases[] = {
        {"taken/", "EInOutError: Dateizugriff verweigert"},
        {"none/", "EInOutError: Ungültiger Dateiname - none/" + Result(program)},
        {long_target, "EInOutError: Ungültiger Dateiname - " + long_target + Result(program)},
    };
    for (const Case& c : cases) {
      RunResult run = Run(program, Answers(program, c.target));
      EXPECT_EQ(run.status, 1) << program << " " << c.target;
      EXPECT_TRUE(EndsWith(run.output, Announce(program, c.target + Result(program)) + c.report + "\r\n"))
          << program << " " << c.target << "\n" << run.output;
    }
  }
  EXPECT_EQ(ProjectionFiles(), 0);
  // A product whose full name is over 259 characters is refused when it is opened.
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  fs::create_directories(dir_ / (deep + "2016/06"));
  fs::copy_file(DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 0, 50),
                dir_ / (deep + "2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50)));
  RunResult run = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\n" + deep + "\n\n");
  EXPECT_EQ(run.status, 1);
  const std::string name = deep + "2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50);
  EXPECT_TRUE(EndsWith(run.output, name + "\r\nEInOutError: Ungültiger Dateiname - " + name + "\r\n"))
      << run.output;
}

TEST_F(Faults, DamagedProducts) {
  const std::string header = rwgen::Header(rwgen::Stamp(2016, 6, 1, 0, 50));
  const std::string whole = rwgen::Product(header, Wet);
  struct Case {
    const char* damage;
    std::string bytes;
    bool fails;
  };
  const Case cases[] = {
      {"empty file", "", true},
      {"only a header", header, true},
      {"no byte 3", rwgen::WithoutHeaderEnd(3000), true},
      {"byte 3 early in the header", "RW\x03" + whole.substr(3), false},
      {"cells end at byte 1 of a cell word", rwgen::Truncated(whole, header.size() + 2001), true},
      {"cells end between cell words", rwgen::Truncated(whole, header.size() + 2000), true},
      {"longer than needed", whole + std::string(5000, '\x03'), false},
  };
  const std::string product = "data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50);
  for (const Case& c : cases) {
    PutBytes(2016, 6, 1, 0, 50, c.bytes);
    for (const char* program : kPeriodTools) {
      RunResult run = Run(program, Answers(program));
      EXPECT_EQ(run.status, c.fails ? 1 : 0) << program << ": " << c.damage;
      if (c.fails) {
        EXPECT_TRUE(EndsWith(run.output, product + "\r\nEInOutError: Versuch hinter dem Dateiende zu lesen\r\n"))
            << program << ": " << c.damage << "\n" << run.output;
        // The rasters are lost; the list of pluvscan keeps the hits found.
        EXPECT_EQ(Exists(Result(program)), std::string(program) == "pluvscan") << program << ": " << c.damage;
        EXPECT_FALSE(Exists(Projection(program))) << program << ": " << c.damage;
      } else {
        EXPECT_TRUE(Exists(Result(program))) << program << ": " << c.damage;
      }
      if (Exists(Result(program))) fs::remove(dir_ / Result(program));
      if (Exists(Projection(program))) fs::remove(dir_ / Projection(program));
    }
    // pluvconv echoes what header there is; a complete header is followed by a blank.
    rwgen::WriteFile(dir_ / "raa01-rw_10000-1606010050-dwd---bin", c.bytes);
    RunResult conv = Run("pluvconv", "16\n06\n01\n00\n50\n");
    EXPECT_EQ(conv.status, c.fails ? 1 : 0) << c.damage;
    if (c.fails) {
      const std::size_t end = c.bytes.find('\x03');
      const std::string echo = end == std::string::npos ? c.bytes : c.bytes.substr(0, end + 1) + " \r\n";
      EXPECT_TRUE(EndsWith(conv.output, " \r\n" + echo + "EInOutError: Versuch hinter dem Dateiende zu lesen\r\n"))
          << c.damage;
      EXPECT_EQ(File("raa01-rw_10000-1606010050-dwd---asc.asc"), "") << c.damage;
      EXPECT_FALSE(Exists("raa01-rw_10000-1606010050-dwd---asc.prj")) << c.damage;
    } else {
      EXPECT_EQ(File("raa01-rw_10000-1606010050-dwd---asc.asc").size() > 1'620'096u, true) << c.damage;
      EXPECT_EQ(File("raa01-rw_10000-1606010050-dwd---asc.prj"), kProjectionFile) << c.damage;
      fs::remove(dir_ / "raa01-rw_10000-1606010050-dwd---asc.prj");
    }
  }
}

// A product kept with gzip after a good one, damaged in every way: its
// report comes after its line, the good hour before it counts, and no more
// is left than the table of failures allows.
TEST_F(Faults, DamagedProductsKeptWithGzip) {
  const std::string header = rwgen::Header(rwgen::Stamp(2016, 6, 1, 1, 50));
  const std::string whole = rwgen::Product(header, Wet);
  const std::string member = rwgen::GzipMember(whole);
  std::string flipped = member;
  flipped[member.size() / 2] = static_cast<char>(flipped[member.size() / 2] ^ 1);
  const std::size_t five_rows = header.size() + 2 * 5 * 900 + 1;  // and a byte
  const std::string damaged = "EInOutError: Komprimierung beschädigt";
  const std::string too_large = "EInOutError: Datei größer, als ein Produkt sein kann";
  const std::string short_product = "EInOutError: Versuch hinter dem Dateiende zu lesen";
  struct Case {
    const char* damage;
    std::string bytes;   // of the .gz (a folder when empty)
    std::string report;  // "" when the run ends normally
    int rows;            // complete rows of hour 1 that pluvscan lists
    std::string echo = "";  // what pluvconv echoes of a product cut short
  };
  const Case cases[] = {
      {"stream cut short", member.substr(0, member.size() / 2), damaged, 0},
      {"stream without its checksum", member.substr(0, member.size() - 8), damaged, 0},
      {"a byte flipped", flipped, damaged, 0},
      {"not gzip at all", whole, damaged, 0},
      {"foreign bytes after the stream", member + "RW", damaged, 0},
      {"product cut short in a good stream", rwgen::GzipMember(rwgen::Truncated(whole, five_rows)),
       short_product, 5, header + " \r\n"},
      {"product without byte 3 in a good stream", rwgen::GzipMember(rwgen::WithoutHeaderEnd(4000)),
       short_product, 0, rwgen::WithoutHeaderEnd(4000)},
      {"product too long in a good stream",
       rwgen::GzipMember(whole + std::string(64 * 1024, '\x03')), too_large, 0},
      {"product a little longer in a good stream", rwgen::GzipMember(whole + std::string(5000, '\x03')),
       "", 900},
      {"product in two members", rwgen::GzipMembers(whole, 800'001), "", 900},
      {"folder", "", "", 0},
  };
  // Hour 0 is good and kept with gzip too: hour 1 is read while it is decoded.
  PutBytes(2016, 6, 1, 0, 50, "");
  fs::remove(DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 0, 50));
  rwgen::WriteFile(DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 0, 50) + ".gz",
                   rwgen::GzipMember(rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 1, 0, 50)), Wet)));
  const std::string gz = DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 1, 50) + ".gz";
  const std::string lines = "data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50) + ".gz\r\n" +
                            "data/2016/06/" + rwgen::ProductName(2016, 6, 1, 1, 50) + ".gz\r\n";
  auto hits = [](const char* stamp, int rows) {
    std::string text;
    for (int y = 1; y <= rows; ++y) {
      for (int x = 1; x <= 900; ++x) text += std::to_string(x) + " " + std::to_string(y) + " " + stamp + " 200\r\n";
    }
    return text;
  };
  for (const Case& c : cases) {
    fs::remove_all(gz);
    if (c.bytes.empty()) {
      fs::create_directory(gz);
    } else {
      rwgen::WriteFile(gz, c.bytes);
    }
    const bool fails = !c.report.empty();
    for (const char* program : kPeriodTools) {
      RunResult run = Run(program, Answers(program));
      EXPECT_EQ(run.status, fails ? 1 : 0) << program << ": " << c.damage;
      if (fails) {
        EXPECT_TRUE(EndsWith(run.output, lines + c.report + "\r\n")) << program << ": " << c.damage << "\n" << run.output;
        EXPECT_EQ(Exists(Result(program)), std::string(program) == "pluvscan") << program << ": " << c.damage;
        EXPECT_FALSE(Exists(Projection(program))) << program << ": " << c.damage;
      } else {
        const bool folder = c.bytes.empty();
        EXPECT_EQ(run.output.find("Fehler in: data/2016/06/" + rwgen::ProductName(2016, 6, 1, 1, 45)) !=
                      std::string::npos, folder) << program << ": " << c.damage;
        const int hours = folder ? 1 : 2;
        if (std::string(program) == "pluvaccum") {
          EXPECT_EQ(File(Result(program)), ExpectedRaster("NODATA_VALUE -1", [&](int, int) { return 200 * hours; }))
              << c.damage;
        }
        if (std::string(program) == "pluvcount") {
          EXPECT_EQ(File(Result(program)), ExpectedRaster("NODATA_VALUE -1", [&](int, int) { return hours; }))
              << c.damage;
        }
      }
      if (std::string(program) == "pluvscan") {
        EXPECT_EQ(File(Result(program)), hits("1606010050", 900) + hits("1606010150", c.rows)) << c.damage;
      }
      if (Exists(Result(program))) fs::remove(dir_ / Result(program));
      if (Exists(Projection(program))) fs::remove(dir_ / Projection(program));
    }

    // pluvconv: damage as gzip and excess leave nothing of the product; a
    // product cut short in a good stream leaves its raster empty, as plain.
    const std::string conv_gz = dir_ / "raa01-rw_10000-1606010150-dwd---bin.gz";
    fs::remove_all(conv_gz);
    fs::remove(dir_ / "raa01-rw_10000-1606010150-dwd---asc.asc");
    fs::remove(dir_ / "raa01-rw_10000-1606010150-dwd---asc.prj");
    if (c.bytes.empty()) {
      fs::create_directory(conv_gz);
    } else {
      rwgen::WriteFile(conv_gz, c.bytes);
    }
    RunResult conv = Run("pluvconv", "16\n06\n01\n01\n50\n");
    EXPECT_EQ(conv.status, fails ? 1 : 0) << c.damage;
    const std::string announce = "Folgende Datei wird umgewandelt: raa01-rw_10000-1606010150-dwd---bin.gz\r\n \r\n";
    if (c.report == short_product) {
      EXPECT_TRUE(EndsWith(conv.output, announce + c.echo + c.report + "\r\n")) << c.damage;
      EXPECT_EQ(File("raa01-rw_10000-1606010150-dwd---asc.asc"), "") << c.damage;
    } else if (fails) {
      EXPECT_TRUE(EndsWith(conv.output, announce + c.report + "\r\n")) << c.damage << "\n" << conv.output;
      EXPECT_FALSE(Exists("raa01-rw_10000-1606010150-dwd---asc.asc")) << c.damage;
    } else if (c.bytes.empty()) {
      EXPECT_TRUE(EndsWith(conv.output, "Minute (MM): Jahr   (JJ): ")) << c.damage;
    } else {
      EXPECT_EQ(File("raa01-rw_10000-1606010150-dwd---asc.asc"),
                ExpectedRaster("NODATA_VALUE -2500", [](int, int) { return 200; })) << c.damage;
    }
    EXPECT_EQ(Exists("raa01-rw_10000-1606010150-dwd---asc.prj"), !fails && !c.bytes.empty()) << c.damage;
  }
}

// A product whose header gives another grid ends the run after its line,
// the hour before it read: no raster, the list of pluvscan with that
// hour's hits; pluvconv leaves its raster empty.
TEST_F(Faults, ProductOfAnotherGrid) {
  const std::string header = rwgen::ClimatologyHeader(rwgen::Stamp(2016, 6, 1, 1, 50));
  const std::string name = "data/2016/06/" + rwgen::ProductName(2016, 6, 1, 1, 50);
  const std::string other_grid = "EInOutError: Kein Raster 900x 900 (GP1100x 900) - ";
  struct Case {
    const char* form;
    std::string suffix;  // of the file's name
    std::string bytes;
    std::string report;
  };
  const Case cases[] = {
      {"plain", "", rwgen::ClimatologyProduct(header, Wet), other_grid + name},
      {"kept with gzip, the header on 900 x 900 cells", ".gz", rwgen::GzipMember(rwgen::Product(header, Wet)),
       other_grid + name + ".gz"},
      // The climatology's whole product inflates beyond any product of the grid.
      {"kept with gzip, whole", ".gz", rwgen::GzipMember(rwgen::ClimatologyProduct(header, Wet)),
       "EInOutError: Datei größer, als ein Produkt sein kann"},
  };
  PutProduct(2016, 6, 1, 0, 50, Wet);
  std::string hits;
  for (int y = 1; y <= 900; ++y) {
    for (int x = 1; x <= 900; ++x) hits += std::to_string(x) + " " + std::to_string(y) + " 1606010050 200\r\n";
  }
  for (const Case& c : cases) {
    fs::remove(dir_ / name);
    fs::remove(dir_ / (name + ".gz"));
    rwgen::WriteFile(dir_ / (name + c.suffix), c.bytes);
    for (const char* program : kPeriodTools) {
      RunResult run = Run(program, Answers(program));
      EXPECT_EQ(run.status, 1) << program << ": " << c.form;
      EXPECT_TRUE(EndsWith(run.output, name + c.suffix + "\r\n" + c.report + "\r\n"))
          << program << ": " << c.form << "\n" << run.output;
      if (std::string(program) == "pluvscan") {
        EXPECT_EQ(File(Result(program)), hits) << c.form;
        fs::remove(dir_ / Result(program));
      } else {
        EXPECT_FALSE(Exists(Result(program))) << program << ": " << c.form;
      }
    }
    EXPECT_EQ(ProjectionFiles(), 0) << c.form;
  }
  // pluvconv echoes the header whole, ends its line, then reports; its
  // raster stays empty.
  const std::string product = rwgen::ProductName(2016, 6, 1, 1, 50);
  rwgen::WriteFile(dir_ / (product + ".gz"), rwgen::GzipMember(rwgen::Product(header, Wet)));
  RunResult conv = Run("pluvconv", "16\n06\n01\n01\n50\n");
  EXPECT_EQ(conv.status, 1);
  EXPECT_TRUE(EndsWith(conv.output, product + ".gz\r\n \r\n" + header + " \r\n" + other_grid + product + ".gz\r\n"))
      << conv.output;
  EXPECT_EQ(File("raa01-rw_10000-1606010150-dwd---asc.asc"), "");
  EXPECT_EQ(ProjectionFiles(), 0);
}

TEST_F(Faults, FifoOrDirectoryNamedLikeAProductIsNoProduct) {
  fs::create_directories(DayDir(2016, 6));
  ASSERT_EQ(::mkfifo((DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 0, 50)).c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "raa01-rw_10000-1606010050-dwd---bin").c_str(), 0644), 0);
  PutProduct(2016, 6, 1, 1, 50, Wet);
  RunResult run = Run("pluvaccum", Day());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.find("Fehler in: data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 45)) !=
              std::string::npos);
  EXPECT_EQ(File(Result("pluvaccum")), ExpectedRaster("NODATA_VALUE -1", [](int, int) { return 200; }));
  // Without the product beside it, the FIFO is still no product: nothing is read.
  fs::remove(DayDir(2016, 6) + rwgen::ProductName(2016, 6, 1, 1, 50));
  RunResult alone = Run("pluvaccum", Day());
  EXPECT_EQ(alone.status, 1);
  EXPECT_TRUE(EndsWith(alone.output, "Fehler in: data/2016/06/" + rwgen::ProductName(2016, 6, 1, 23, 45) +
                                         "\r\nEInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n"))
      << alone.output;
  RunResult conv = Run("pluvconv", "16\n06\n01\n00\n50\n");
  EXPECT_EQ(conv.status, 0);
  EXPECT_TRUE(EndsWith(conv.output, "Minute (MM): Jahr   (JJ): ")) << conv.output;
}

// A run killed while it reads (reader threads at work beside it) leaves
// the rasters of an earlier run as they were: none is written before the
// last hour is read. (pluvscan's list grows as the hours are read.)
TEST_F(Faults, KilledWhileReadingLeavesTheResultsAsTheyWere) {
  // A year of hours, each a link to one product: the reading takes seconds
  // on any machine, so that the kill comes while the products are read
  // (the four tools write their results in place, after the reading).
  PutProduct(2016, 1, 1, 0, 50, Wet);
  const std::string product = DayDir(2016, 1) + rwgen::ProductName(2016, 1, 1, 0, 50);
  const int days_of[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    fs::create_directories(DayDir(2016, month));
    for (int day = 1; day <= days_of[month - 1]; ++day) {
      for (int hour = month == 1 && day == 1 ? 1 : 0; hour < 24; ++hour) {
        fs::create_symlink(product, DayDir(2016, month) + rwgen::ProductName(2016, month, day, hour, 50));
      }
    }
  }
  fs::create_directory(dir_ / "out");
  const std::string year[] = {"--von", "2016-01-01", "--bis", "2016-12-31"};
  const struct {
    const char* program;
    std::vector<std::string> options;
    const char* result;
  } calls[] = {
      {"pluvaccum", {}, "Summe_20160101_20170101.asc"},
      {"pluvcount", {"--schwellen", "10,20,30,40,50"}, "Haeufigkeit_20160101_20170101_10.asc"},
      {"pluvdauer", {}, "Max_24h_20160101_20161231.asc"},
  };
  for (const auto& call : calls) {
    rwgen::WriteFile(dir_ / ("out/" + std::string(call.result)), "earlier");
    std::vector<std::string> args(std::begin(year), std::end(year));
    args.insert(args.end(), call.options.begin(), call.options.end());
    args.push_back(Native("data/"));
    args.push_back(Native("out/"));
    const int pid = StartProgram(call.program, dir_.path(), args);
    ::usleep(150'000);
    int status = 0;
    const bool still_running = ::waitpid(pid, &status, WNOHANG) == 0;
    if (still_running) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      const std::string left = File("out/" + std::string(call.result));
      EXPECT_TRUE(left == "earlier") << call.program << ": " << left.size() << " bytes";
    } else {
      // A machine fast enough to read the year in the time: the run ended whole.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << call.program << ": status " << status;
    }
  }
}

TEST_F(Faults, StandardOutputThatCannotBeWritten) {
  PutProduct(2016, 6, 1, 0, 50, Wet);
  rwgen::WriteFile(dir_ / "raa01-rw_10000-1606010050-dwd---bin", rwgen::Product("RW\x03", Wet));
  for (Output output : {Output::kClosed, Output::kBrokenPipe}) {
    for (const char* program : kPeriodTools) {
      RunResult run = Run(program, Answers(program), OutputTo(output));
      EXPECT_EQ(run.status, 1) << program;
    }
    RunResult conv = Run("pluvconv", "16\n06\n01\n00\n50\n", OutputTo(output));
    EXPECT_EQ(conv.status, 1);
  }
}

TEST_F(Faults, HostileStandardInput) {
  PutProduct(2016, 6, 1, 0, 50, Wet);
  std::mt19937 random(20161211);
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  const std::string huge_line = std::string(10 << 20, '7') + "\n";
  for (const char* program : {"pluvconv", "pluvaccum", "pluvcount", "pluvscan"}) {
    const bool conv = std::string(program) == "pluvconv";
    RunResult noise = Run(program, binary);
    EXPECT_TRUE(noise.status == 0 || noise.status == 1) << program;
    EXPECT_TRUE(EndsWith(noise.output, "\r\n") || EndsWith(noise.output, "Jahr   (JJ): ")) << program;
    // The 10 MiB line: pluvconv takes two digits of it, the period tools a
    // number of 32 digits, which is too large.
    RunResult huge = Run(program, huge_line);
    EXPECT_EQ(huge.status, conv ? 0 : 1) << program;
    EXPECT_TRUE(EndsWith(huge.output, conv ? "Minute (MM): Jahr   (JJ): "
                                           : "Jahr (JJJJ): EInOutError: Ungültige numerische Eingabe\r\n"))
        << program;
    // No standard input at all: every answer is empty or 0.
    RunResult none = Run(program, "", WithoutInput());
    EXPECT_EQ(none.status, conv ? 0 : 1) << program;
    EXPECT_TRUE(EndsWith(none.output, conv ? " \r\nJahr   (JJ): "
                                            : "Tag    (TT): EConvertError: Ungültiges Argument zum "
                                              "Codieren des Datums\r\n"))
        << program << "\n" << none.output;
  }
}

}  // namespace
}  // namespace pluv
