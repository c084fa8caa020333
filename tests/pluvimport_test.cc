// pluvimport end to end: the weather service's delivery forms laid into the
// tree, read back by pluvaccum; a second import, conflicts, damaged and
// hostile deliveries, a failing tree, a killed import, the dialogue.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "delivery.h"
#include "odd_gzip.h"
#include "odim_gen.h"
#include "period_tools.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;
using rwgen::TarMember;

const std::string kTitle = Lines({
    "Einlesen von RADOLAN RW Lieferungen (tar-Archive, gzip, bzip2, HDF5)",
    "Ablage als RW binär Dateien für die Zeitraum-Routinen  (Version: 12.2026.1)",
    " ",
});

// The product of hour `hour` (and `minute`) of 1 June 2016, cells different in every hour.
std::string Hour(int hour, int minute = 50) {
  return rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 1, hour, minute)), [hour](int x, int y) {
    return static_cast<std::uint16_t>((x * 3 + y + hour * 101) % 300);
  });
}
std::string Name(int hour, int minute = 50) { return rwgen::ProductName(2016, 6, 1, hour, minute); }

// Hour `hour` of 1 June 2016 in the ODIM_H5 form: every cell 7 (0.7 mm).
rwgen::OdimContent OdimHour(int hour) {
  rwgen::OdimContent odim;
  odim.enddate = "20160601";
  char time[16];
  std::snprintf(time, sizeof time, "%02d5000", hour);
  odim.endtime = time;
  odim.cells = [](int, int) -> std::uint16_t { return 7; };
  return odim;
}
// What it is on the 900 x 900 grid, which its grid covers whole: the header
// of its fields, every cell 7.
std::string OdimHourAsBinary(int hour) {
  char day_time[16];
  std::snprintf(day_time, sizeof day_time, "01%02d50", hour);
  return rwgen::Product(std::string("RW") + day_time +
                            "100000616BY1620142VS 3SW   2.42.0PR E-01INT  60GP 900x 900MS 70"
                            "<asb,boo,ros,hnr,umd,pro,ess,fld,drs,neu,nhb,oft,eis,tur,isn,fbg,mem> \x03",
                        [](int, int) -> std::uint16_t { return 7; });
}

// Hour `hour` of 1 June 2016 from the climatology, cell (x, y) of its
// 1100 x 900 grid: different in every hour, all flag nibbles among them.
std::uint16_t ClimatologyCell(int hour, int x, int y) {
  return static_cast<std::uint16_t>((x * 5 + y * 3 + hour * 7) % 3000 | (x + 2 * y) % 16 << 12);
}
std::string ClimatologyHour(int hour) {
  return rwgen::ClimatologyProduct(rwgen::ClimatologyHeader(rwgen::Stamp(2016, 6, 1, hour, 50)),
                                   [hour](int x, int y) { return ClimatologyCell(hour, x, y); });
}
std::string ClimatologyName(int hour) { return rwgen::ClimatologyName(2016, 6, 1, hour, 50); }
// What the tree must hold for it, made by hand: the 900 x 900 grid, whose
// cell (x, y) is cell (x - 80, y + 100) of the other, no data in its western
// 80 columns, and the header that says so.
std::string CroppedHour(int hour) {
  std::string header = rwgen::ClimatologyHeader(rwgen::Stamp(2016, 6, 1, hour, 50));
  header.replace(header.find("BY1980164"), 9, "BY1620164");
  header.replace(header.find("GP1100x 900"), 11, "GP 900x 900");
  return rwgen::Product(header, [hour](int x, int y) {
    return x <= 80 ? rwgen::kNoData : ClimatologyCell(hour, x - 80, y + 100);
  });
}

// Every file of the tree below `root`, by its path relative to `root`, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) { return TreeFiles(root.string()); }

// A line of the summary: the label, filled up to `width` characters, and
// the count in seven.
std::size_t Characters(const std::string& text) {
  std::size_t characters = 0;
  for (char c : text) characters += (c & 0xC0) != 0x80;
  return characters;
}
std::string Row(const std::string& label, int count, std::size_t width) {
  char number[16];
  std::snprintf(number, sizeof number, "%7d", count);
  return label + std::string(width - Characters(label), ' ') + number;
}

// The summary lines from the counts of written, already there, conflicts,
// errors (by reason, then in all) and passed over, converted, cut to 4095,
// other minutes, cropped from the 1100 x 900 grid, and of the written ones
// those laid compressed.
std::vector<std::string> Summary(int written, int there, int conflicts,
                                 const std::vector<std::pair<std::string, int>>& errors,
                                 int passed_over, int hdf5 = 0, int clipped = 0, int other_minutes = 0,
                                 int cropped = 0, int compressed = 0) {
  std::size_t width = Characters("  Produkte anderer Minuten als 50 und 45:");
  int error_count = 0;
  for (const auto& [reason, count] : errors) {
    width = std::max(width, Characters("    " + reason + ":"));
    error_count += count;
  }
  std::vector<std::string> lines = {" ", "Zusammenfassung:", Row("  geschrieben:", written, width)};
  if (compressed > 0) lines.push_back(Row("    davon mit gzip komprimiert:", compressed, width));
  lines.insert(lines.end(), {Row("  schon vorhanden:", there, width),
                             Row("  Konflikte (nicht überschrieben):", conflicts, width),
                             Row("  Fehler:", error_count, width)});
  for (const auto& [reason, count] : errors) lines.push_back(Row("    " + reason + ":", count, width));
  for (const auto& row : {Row("  übergangen (keine RW-Produkte):", passed_over, width),
                          Row("  aus HDF5 umgewandelt:", hdf5, width),
                          Row("  Werte auf 4095 begrenzt:", clipped, width),
                          Row("  aus 1100x 900 zugeschnitten:", cropped, width),
                          Row("  Produkte anderer Minuten als 50 und 45:", other_minutes, width)}) {
    lines.push_back(row);
  }
  if (other_minutes > 0) {
    lines.push_back("Die Zeitraum-Routinen lesen je Stunde nur das Produkt der Minute 50, sonst 45:");
    lines.push_back("die Produkte anderer Minuten liegen im Baum, werden aber nicht gelesen.");
  }
  return lines;
}

std::string LinesOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class Import : public PeriodToolTest {
 protected:
  void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(dir_ / path).parent_path());
    rwgen::WriteFile(dir_ / path, bytes);
  }
  // Starts pluvimport on the FIFO pipe into rw/ and writes all of `packed`
  // into it but its last `held_back` bytes; returns the process, and in
  // `pipe` the FIFO, still open.
  int StartImportThroughPipe(const std::string& packed, std::size_t held_back, std::FILE** pipe) {
    fs::create_directories(dir_ / "rw");
    EXPECT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    const int pid = StartProgram("pluvimport", dir_.path(), {"pipe", "rw/"});
    *pipe = std::fopen((dir_ / "pipe").c_str(), "w");
    EXPECT_NE(*pipe, nullptr);
    std::fwrite(packed.data(), 1, packed.size() - held_back, *pipe);
    std::fflush(*pipe);
    return pid;
  }
  // Waits until at least `count` products wait under temporary names in
  // rw/2016/06/ (5 s at most); returns how many do.
  std::size_t WaitForWaiting(std::size_t count) {
    const auto waiting = [&] {
      std::size_t found = 0;
      if (!fs::exists(dir_ / "rw/2016/06")) return found;
      for (const auto& entry : fs::directory_iterator(dir_ / "rw/2016/06")) {
        found += entry.path().filename().string().starts_with(".pluvimport-");
      }
      return found;
    };
    for (int i = 0; i < 1000 && waiting() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return waiting();
  }
  // Runs pluvimport with `args`, written with the separator of the programs
  // under test; the tree rw/ exists.
  RunResult Pluvimport(std::vector<std::string> args, RunOptions options = {}) {
    fs::create_directories(dir_ / "rw");
    for (std::string& arg : args) arg = Native(arg);
    options.args = std::move(args);
    return Run("pluvimport", "", options);
  }
  // The products as the period tools want them, laid out by hand under `data`.
  void LayOut(const std::string& data, const std::vector<std::pair<int, int>>& hours) {
    for (const auto& [hour, minute] : hours) Put(data + "2016/06/" + Name(hour, minute), Hour(hour, minute));
  }
  // Every form the weather service delivers, in folders and archives, under
  // src/: hours 0 to 12 of 1 June 2016 (hour 10 as minute 20; 11 and 12 in
  // the ODIM_H5 form) and a text file.
  void PutEveryForm() {
    Put("src/loose/" + Name(0), Hour(0));
    Put("src/loose/deeper/" + Name(1) + ".gz", rwgen::Gzip(Hour(1)));
    Put("src/loose/deeper/" + Name(2) + ".bz2", rwgen::Bzip2(Hour(2)));
    Put("src/RW201606.tar", rwgen::Tar({rwgen::File(Name(3), Hour(3)), rwgen::File(Name(4), Hour(4))}));
    Put("src/RW-201606.tar.gz",
        rwgen::Gzip(rwgen::Tar({TarMember{"RW-201606", "", TarMember::Type::kDirectory, ""},
                                rwgen::File("RW-201606/" + Name(5) + ".gz", rwgen::Gzip(Hour(5))),
                                rwgen::File("RW-201606/" + Name(6) + ".gz", rwgen::Gzip(Hour(6)))})));
    Put("src/feed.tar.bz2", rwgen::Bzip2(rwgen::Tar({rwgen::File(Name(7) + ".bz2", rwgen::Bzip2(Hour(7)))})));
    // An archive in an archive, and a member without a stamp in its name.
    const std::string inner = rwgen::Gzip(rwgen::Tar({rwgen::File(Name(8), Hour(8))}));
    Put("src/outer.tar", rwgen::Tar({rwgen::File("inner.tar.gz", inner),
                                     rwgen::File("stunde9.bin.gz", rwgen::Gzip(Hour(9)))}));
    // Minute 20 of the operational feed: laid into the tree, not read by the period tools.
    Put("src/loose/" + Name(10, 20) + ".bz2", rwgen::Bzip2(Hour(10, 20)));
    Put("src/loose/liesmich.txt", "Stündliche Produkte\n");
    // The ODIM_H5 form, as a file and as a member.
    Put("src/hdf5/raa01-rw_10000-1606011150-dwd---bin.hdf5", rwgen::OdimFile(OdimHour(11)));
    Put("src/hdf5/RW-hdf5.tar.gz",
        rwgen::Gzip(rwgen::Tar({rwgen::File("raa01-rw_10000-latest-dwd---bin.hdf5", rwgen::OdimFile(OdimHour(12)))})));
  }
  // The tree that PutEveryForm() gives, laid out by hand under `data`.
  void LayOutEveryForm(const std::string& data) {
    std::vector<std::pair<int, int>> hours;
    for (int hour = 0; hour < 10; ++hour) hours.emplace_back(hour, 50);
    hours.emplace_back(10, 20);
    LayOut(data, hours);
    Put(data + "2016/06/" + Name(11), OdimHourAsBinary(11));
    Put(data + "2016/06/" + Name(12), OdimHourAsBinary(12));
  }
};

// Every form the weather service delivers, in folders and archives.
TEST_F(Import, EachFormLandsWhereThePeriodToolsLook) {
  PutEveryForm();
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + LinesOf(Summary(13, 0, 0, {}, 1, 2, 0, 1)));

  LayOutEveryForm("hand/");
  EXPECT_TRUE(Files(dir_ / "rw") == Files(dir_ / "hand"));
  // pluvaccum sums the imported tree as it sums the one laid out by hand.
  fs::create_directories(dir_ / "sum/rw");
  fs::create_directories(dir_ / "sum/hand");
  EXPECT_EQ(Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\nrw/\nsum/rw/\n").status, 0);
  EXPECT_EQ(Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\nhand/\nsum/hand/\n").status, 0);
  const std::string sum = File("sum/rw/Summe_20160601_20160602.asc");
  EXPECT_EQ(sum.size(), File("sum/hand/Summe_20160601_20160602.asc").size());
  EXPECT_TRUE(sum == File("sum/hand/Summe_20160601_20160602.asc"));

  // A second import finds everything there and writes nothing.
  const auto before = fs::last_write_time(dir_ / ("rw/2016/06/" + Name(3)));
  RunResult again = Pluvimport({"src/", "rw/"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(AfterBanner(again.output), kTitle + LinesOf(Summary(0, 13, 0, {}, 1, 2, 0, 1)));
  EXPECT_EQ(fs::last_write_time(dir_ / ("rw/2016/06/" + Name(3))), before);
  EXPECT_TRUE(Files(dir_ / "rw") == Files(dir_ / "hand"));
}

// The climatology's monthly archive, in a folder of its year, and loose
// products of it: cropped into the tree, read by pluvaccum as the products
// cropped by hand; a truncated member, a member under the wrong hour and a
// file named like a product are reported; an hour that holds another
// product keeps it.
TEST_F(Import, ClimatologyIsCroppedIntoTheTree) {
  std::vector<TarMember> members;
  for (int hour : {0, 1, 2, 3, 4, 5}) members.push_back(rwgen::File(ClimatologyName(hour), ClimatologyHour(hour)));
  members.push_back(rwgen::File(ClimatologyName(6), ClimatologyHour(6).substr(0, 1'000'000)));
  members.push_back(rwgen::File(ClimatologyName(7), ClimatologyHour(8)));
  members.push_back(rwgen::File(ClimatologyName(9), ClimatologyHour(9)));
  const std::string archive = "src/2016/RW2017.002_201606.tar.gz";
  Put(archive, rwgen::Gzip(rwgen::Tar(members), 1));
  Put("src/" + ClimatologyName(10) + ".bz2", rwgen::Bzip2(ClimatologyHour(10)));
  Put("src/" + ClimatologyName(11) + ".gz", rwgen::Gzip(ClimatologyHour(11)));
  Put("src/" + ClimatologyName(12), "Kein Produkt");
  Put("rw/2016/06/" + Name(2), CroppedHour(5));  // another product of the series in hour 2

  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            // A product of a compressed archive is judged when the archive's
            // checksum held: its conflict comes after the errors found before.
            kTitle + Lines({
                         "Fehler: " + Native(archive) + " > " + ClimatologyName(6) +
                             ": unvollständig (1000000 statt 1980164 Bytes)",
                         "Fehler: " + Native(archive) + " > " + ClimatologyName(7) +
                             ": Zeit im Namen und im Produkt verschieden (Name 1606010750, Produkt 1606010850)",
                         "Konflikt: " + Native(archive) + " > " + ClimatologyName(2) + ": " +
                             Native("rw/2016/06/" + Name(2)) +
                             " liegt schon mit anderem Inhalt vor und bleibt, wie es ist",
                         "Fehler: " + Native("src/" + ClimatologyName(12)) + ": kein RW-Produkt (unbekanntes Format)",
                     }) +
                LinesOf(Summary(8, 0, 1,
                                {{"unvollständig", 1},
                                 {"Zeit im Namen und im Produkt verschieden", 1},
                                 {"kein RW-Produkt", 1}},
                                0, 0, 0, 0, 8)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(2)) == CroppedHour(5));
  Put("hand/2016/06/" + Name(2), CroppedHour(5));
  for (int hour : {0, 1, 3, 4, 5, 9, 10, 11}) Put("hand/2016/06/" + Name(hour), CroppedHour(hour));
  EXPECT_TRUE(Files(dir_ / "rw") == Files(dir_ / "hand"));
  fs::create_directories(dir_ / "sum/rw");
  fs::create_directories(dir_ / "sum/hand");
  EXPECT_EQ(Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\nrw/\nsum/rw/\n").status, 0);
  EXPECT_EQ(Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\nhand/\nsum/hand/\n").status, 0);
  const std::string sum = File("sum/rw/Summe_20160601_20160602.asc");
  EXPECT_GT(sum.size(), 810'000u);
  EXPECT_TRUE(sum == File("sum/hand/Summe_20160601_20160602.asc"));

  // Cropped again, they are the same bytes: already there.
  RunResult again = Pluvimport({archive, "rw/"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.output.ends_with(LinesOf(
      Summary(0, 6, 1, {{"unvollständig", 1}, {"Zeit im Namen und im Produkt verschieden", 1}}, 0, 0, 0, 0, 6))))
      << again.output;
}

// With --gzip every product is laid compressed, under its name with ".gz":
// a delivered gzip stream of exactly one product as it came, anything else
// compressed here. An hour holds one product in either form.
TEST_F(Import, CompressedTree) {
  PutEveryForm();
  RunResult run = Pluvimport({"--gzip", "src", "rw/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kTitle + LinesOf(Summary(13, 0, 0, {}, 1, 2, 0, 1, 0, 13)));
  LayOutEveryForm("hand/");
  std::map<std::string, std::string> inflated;
  for (const auto& [path, bytes] : Files(dir_ / "rw")) {
    ASSERT_TRUE(path.ends_with(".gz")) << path;
    inflated[path.substr(0, path.size() - 3)] = rwgen::Gunzip(bytes);
  }
  EXPECT_TRUE(inflated == Files(dir_ / "hand"));
  for (int hour : {1, 5, 6, 9}) {
    EXPECT_TRUE(File("rw/2016/06/" + Name(hour) + ".gz") == rwgen::Gzip(Hour(hour))) << "hour " << hour;
  }
  // The period tools read the compressed tree as the plain one.
  fs::create_directories(dir_ / "sum/rw");
  fs::create_directories(dir_ / "sum/hand");
  EXPECT_EQ(Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\nrw/\nsum/rw/\n").status, 0);
  EXPECT_EQ(Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\nhand/\nsum/hand/\n").status, 0);
  EXPECT_TRUE(File("sum/rw/Summe_20160601_20160602.asc") == File("sum/hand/Summe_20160601_20160602.asc"));

  // Again, compressed or not, and over the plain tree compressed: nothing
  // is written, the other form counts as there.
  const auto before = Files(dir_ / "rw");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--gzip", "src", "rw/"},
                                              std::vector<std::string>{"src", "rw/"},
                                              std::vector<std::string>{"--gzip", "src", "hand/"}}) {
    RunResult again = Pluvimport(args);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(AfterBanner(again.output), kTitle + LinesOf(Summary(0, 13, 0, {}, 1, 2, 0, 1))) << args[1];
  }
  EXPECT_TRUE(Files(dir_ / "rw") == before);

  // Another product of an hour, in either form, is a conflict and stays:
  // hour 3 packed in rw/ against a plain run, hour 13 plain in hand/
  // against a compressed one. The other hour of each is new, or there.
  const std::string other = rwgen::Gzip(Hour(4));
  rwgen::WriteFile(dir_ / ("rw/2016/06/" + Name(3) + ".gz"), other);
  Put("hand/2016/06/" + Name(13), Hour(0));
  Put("new/" + Name(3), Hour(3));
  Put("new/" + Name(13), Hour(13));
  auto conflict_line = [&](int hour, const std::string& in_tree) {
    return "Konflikt: " + Native("new/" + Name(hour) + ": " + in_tree) +
           " liegt schon mit anderem Inhalt vor und bleibt, wie es ist";
  };
  RunResult plain = Pluvimport({"new", "rw/"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(AfterBanner(plain.output), kTitle + Lines({conflict_line(3, "rw/2016/06/" + Name(3) + ".gz")}) +
                                           LinesOf(Summary(1, 0, 1, {}, 0)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(3) + ".gz") == other);
  EXPECT_TRUE(File("rw/2016/06/" + Name(13)) == Hour(13));
  RunResult packed = Pluvimport({"--gzip", "new", "hand/"});
  EXPECT_EQ(packed.status, 1);
  EXPECT_EQ(AfterBanner(packed.output), kTitle + Lines({conflict_line(13, "hand/2016/06/" + Name(13))}) +
                                            LinesOf(Summary(0, 1, 1, {}, 0)));
  EXPECT_TRUE(File("hand/2016/06/" + Name(13)) == Hour(0));
  EXPECT_FALSE(fs::exists(dir_ / ("hand/2016/06/" + Name(13) + ".gz")));
}

// One verdict on gzip for every program: what the import refuses the tools
// refuse, what it lays they read, whichever rule of the format a stream
// breaks; as a delivered file, as a member of an archive and in the tree.
TEST_F(Import, OneVerdictOnGzipForEveryProgram) {
  using rwgen::GzipOddity;
  struct Case {
    GzipOddity oddity;
    std::string damage;  // the detail of the import's report line; "" for a stream read
  };
  const Case cases[] = {
      {GzipOddity::kNone, ""},
      {GzipOddity::kReservedFlag20, "gzip: Kopf ungültig"},
      {GzipOddity::kReservedFlag80, "gzip: Kopf ungültig"},
      {GzipOddity::kIncompleteLiteralCode, "gzip: Daten beschädigt"},
      {GzipOddity::kOversubscribedLiteralCode, "gzip: Daten beschädigt"},
      {GzipOddity::kIncompleteCodeLengthCode, "gzip: Daten beschädigt"},
      // Beyond the format's counts of codes, which the family's inflater
      // reads (gzip itself does not).
      {GzipOddity::kLiteralCodes287, ""},
      {GzipOddity::kDistanceCodes32, ""},
      {GzipOddity::kDistanceBeforeData, "gzip: Daten beschädigt"},
  };
  constexpr int kMemberHours = 12;  // case i is hour i as a file, hour 12 + i as a member
  std::vector<TarMember> members;
  std::vector<std::string> file_errors, member_errors;
  int read = 0, refused = 0;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    Put("src/files/" + Name(i) + ".gz", rwgen::OddGzip(Hour(i), c.oddity));
    members.push_back(rwgen::File(Name(kMemberHours + i) + ".gz", rwgen::OddGzip(Hour(kMemberHours + i), c.oddity)));
    if (c.damage.empty()) {
      read += 2;
      continue;
    }
    refused += 2;
    file_errors.push_back("Fehler: " + Native("src/files/" + Name(i)) + ".gz: Komprimierung beschädigt (" +
                          c.damage + ")");
    member_errors.push_back("Fehler: " + Native("src/members.tar") + " > " + Name(kMemberHours + i) +
                            ".gz: Komprimierung beschädigt (" + c.damage + ")");
  }
  Put("src/members.tar", rwgen::Tar(members));
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 1);
  file_errors.insert(file_errors.end(), member_errors.begin(), member_errors.end());
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + LinesOf(file_errors) +
                LinesOf(Summary(read, 0, 0, {{"Komprimierung beschädigt", refused}}, 0)));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    for (int hour : {i, kMemberHours + i}) {
      EXPECT_EQ(Exists("rw/2016/06/" + Name(hour)), cases[i].damage.empty()) << "hour " << hour;
      if (cases[i].damage.empty()) {
        EXPECT_TRUE(File("rw/2016/06/" + Name(hour)) == Hour(hour)) << "hour " << hour;
      }
    }
  }

  // Archives too: one whose stream the tools' inflater reads is read, one
  // whose header breaks gzip's rules is reported.
  Put("archives/reads.tar.gz",
      rwgen::OddGzip(rwgen::Tar({rwgen::File(Name(21), Hour(21))}), GzipOddity::kLiteralCodes287));
  Put("archives/refused.tar.gz",
      rwgen::OddGzip(rwgen::Tar({rwgen::File(Name(22), Hour(22))}), GzipOddity::kReservedFlag80));
  RunResult archives = Pluvimport({"archives", "rw/"});
  EXPECT_EQ(archives.status, 1);
  EXPECT_EQ(AfterBanner(archives.output),
            kTitle + Lines({"Fehler: " + Native("archives/refused.tar.gz") +
                            ": Komprimierung beschädigt (gzip: Kopf ungültig)"}) +
                LinesOf(Summary(1, 0, 0, {{"Komprimierung beschädigt", 1}}, 0)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(21)) == Hour(21));

  // Laid compressed, a delivered stream lies in the tree as it came only
  // when every reader of gzip reads it; any other is compressed anew.
  fs::create_directories(dir_ / "gz");
  RunResult packed = Pluvimport({"--gzip", "src/files", "gz/"});
  EXPECT_EQ(packed.status, 1);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    if (!cases[i].damage.empty()) continue;
    const std::string laid = File("gz/2016/06/" + Name(i) + ".gz");
    EXPECT_EQ(laid == rwgen::OddGzip(Hour(i), cases[i].oddity), cases[i].oddity == GzipOddity::kNone) << i;
    EXPECT_TRUE(rwgen::Gunzip(laid) == Hour(i)) << i;  // zlib, as gzip reads it
  }

  // The period tools, over a tree that holds the stream as the hour's product.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::string tree = "tree" + std::to_string(i) + "/";
    Put(tree + "2016/06/" + Name(0) + ".gz", rwgen::OddGzip(Hour(0), cases[i].oddity));
    RunResult sum = Run("pluvaccum", "2016\n6\n1\n2016\n6\n2\n" + tree + "\n" + tree + "\n");
    const std::string dialogue = Lines({"Aufsummieren von 1h-RADOLAN RW binär Dateien",
                                        "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)", " "}) +
                                 PeriodDialogue(kSumQuestions, TargetDate(2016, 6, 1), TargetDate(2016, 6, 2), 1) +
                                 kPathPrompts;
    if (cases[i].damage.empty()) {
      EXPECT_EQ(sum.status, 0) << i;
      EXPECT_EQ(AfterBanner(sum.output),
                dialogue + Native(tree + "2016/06/" + Name(0)) + ".gz\r\n" +
                    DayLines(tree, 2016, 6, 1).substr(DayLines(tree, 2016, 6, 1, {}, 1).size()) + "Ausgabe Summe: " +
                    Native(tree) + "Summe_20160601_20160602.asc\r\n")
          << i;
    } else {
      EXPECT_EQ(sum.status, 1) << i;
      EXPECT_EQ(AfterBanner(sum.output), dialogue + Native(tree + "2016/06/" + Name(0)) +
                                             ".gz\r\nEInOutError: Komprimierung beschädigt\r\n")
          << i;
    }
  }
}

// A data path holds one series: the tools would read the operational
// products and the climatology's mixed. Once it holds products of one (or
// its note says which), a run that brings the other is refused with one
// line naming the data path; nothing of the other series is laid. The
// first product of a new tree claims it.
TEST_F(Import, ADataPathHoldsOneSeries) {
  const std::string in_tree = "2016/06/";
  const std::string clim = ClimatologyName(3), oper45 = Name(3, 45), oper50 = Name(4);
  const std::string betrieb = "betrieb, nicht für die Reihe klima", klima = "klima, nicht für die Reihe betrieb";
  struct Case {
    std::string name;
    std::map<std::string, std::string> there;  // below the data path
    std::vector<std::string> sources;          // below src/, in this order
    bool gzip;
    std::string refusal;                       // "" when the run lays all
    std::map<std::string, std::string> after;  // the tree afterwards
    int written, not_laid, cropped;
  };
  const Case cases[] = {
      {"operational_there", {{in_tree + oper45, Hour(3, 45)}}, {clim}, false, betrieb,
       {{in_tree + oper45, Hour(3, 45)}}, 0, 1, 0},
      {"operational_there_packed", {{in_tree + oper45 + ".gz", rwgen::Gzip(Hour(3, 45))}}, {clim}, true, betrieb,
       {{in_tree + oper45 + ".gz", rwgen::Gzip(Hour(3, 45))}}, 0, 1, 0},
      {"climatology_there", {{"2015/01/" + Name(3), CroppedHour(3)}}, {oper50}, false, klima,
       {{"2015/01/" + Name(3), CroppedHour(3)}}, 0, 1, 0},
      {"climatology_noted", {{".pluvimport/reihe", "pluvimport: Reihe\nklima\n"}}, {oper50}, false, klima, {}, 0, 1, 0},
      {"one_run_operational_first", {}, {"a/" + oper45, "b/" + clim}, false, betrieb,
       {{in_tree + oper45, Hour(3, 45)}}, 1, 1, 0},
      {"one_run_climatology_first", {}, {"b/" + clim, "a/" + oper50}, false, klima,
       {{in_tree + Name(3), CroppedHour(3)}}, 1, 1, 1},
      {"same_series_beside", {{in_tree + oper45, Hour(3, 45)}}, {oper50}, false, "",
       {{in_tree + oper45, Hour(3, 45)}, {in_tree + oper50, Hour(4)}}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string data = c.name + "/";
    fs::create_directories(dir_ / c.name);
    for (const auto& [path, bytes] : c.there) Put(data + path, bytes);
    std::vector<std::string> args;
    if (c.gzip) args.push_back("--gzip");
    for (const std::string& source : c.sources) {
      const std::string name = fs::path(source).filename().string();
      Put("src/" + c.name + "/" + source, name == clim ? ClimatologyHour(3) : name == oper45 ? Hour(3, 45) : Hour(4));
      args.push_back("src/" + c.name + "/" + source);
    }
    args.push_back(data);
    RunResult run = Pluvimport(args);
    EXPECT_EQ(run.status, c.refusal.empty() ? 0 : 1) << c.name;
    std::string expected = kTitle + LinesOf(Summary(c.written, 0, 0, {}, 0, 0, 0, 0, c.cropped,
                                                    c.gzip ? c.written : 0));
    if (!c.refusal.empty()) {
      expected += Row("  nicht abgelegt (Ablage abgebrochen):", c.not_laid,
                      Characters("  Produkte anderer Minuten als 50 und 45:")) + "\r\n" +
                  "EInOutError: Daten-Pfad der Reihe " + c.refusal + " - " + Native(data) + "\r\n";
    }
    EXPECT_EQ(AfterBanner(run.output), expected) << c.name;
    EXPECT_TRUE(Files(dir_ / c.name) == c.after) << c.name;
  }
}

// Two imports into one tree at the same time, one plain and one with
// --gzip, of other products of the same hours: every hour ends with one
// product, and each run's summary is true of the tree it left: the product
// it counted as written is the one the tools read, the other run reports
// the hour as a conflict.
TEST_F(Import, TwoRunsAtOnceLeaveOneProductAnHour) {
  constexpr int kDays = 2;
  auto stamp_of = [](int day, int hour) { return rwgen::Stamp(2016, 6, 1 + day, hour, 50); };
  auto name_of = [&](int day, int hour) { return rwgen::ProductName(2016, 6, 1 + day, hour, 50); };
  auto product_of = [&](int day, int hour, bool other) {
    return rwgen::Product(rwgen::Header(stamp_of(day, hour)), [=](int x, int y) {
      return static_cast<std::uint16_t>(other ? (x + 7 * y + hour) % 250 : (3 * x + y + 24 * day + hour) % 300);
    });
  };
  for (int day = 0; day < kDays; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      Put("plain/" + name_of(day, hour), product_of(day, hour, false));
      Put("packed/" + name_of(day, hour) + ".gz", rwgen::Gzip(product_of(day, hour, true), 1));
    }
  }
  fs::create_directories(dir_ / "rw");
  RunResult runs[2];
  {
    std::thread packed([&] {
      RunOptions options;
      options.args = {"--gzip", "packed", Native("rw/")};
      runs[1] = Run("pluvimport", "", options);
    });
    RunOptions options;
    options.args = {"plain", Native("rw/")};
    runs[0] = Run("pluvimport", "", options);
    packed.join();
  }
  // The hours each run wrote, by the files of its form in the tree.
  int plain_files = 0, packed_files = 0;
  for (int day = 0; day < kDays; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      const std::string plain = "rw/2016/06/" + name_of(day, hour);
      ASSERT_NE(Exists(plain), Exists(plain + ".gz")) << plain;
      if (Exists(plain)) {
        ++plain_files;
        EXPECT_TRUE(File(plain) == product_of(day, hour, false)) << plain;
      } else {
        ++packed_files;
        EXPECT_TRUE(rwgen::Gunzip(File(plain + ".gz")) == product_of(day, hour, true)) << plain;
      }
    }
  }
  EXPECT_EQ(plain_files + packed_files, 24 * kDays);
  // Each run: its written hours are its files, the others its conflicts,
  // each named on a line with the other run's file.
  const int written[2] = {plain_files, packed_files};
  for (int run = 0; run < 2; ++run) {
    const std::string& output = runs[run].output;
    EXPECT_EQ(runs[run].status, written[1 - run] > 0 ? 1 : 0) << output;
    EXPECT_TRUE(output.ends_with(LinesOf(Summary(written[run], 0, written[1 - run], {}, 0, 0, 0, 0, 0,
                                                 run == 1 ? written[run] : 0))))
        << output;
    int conflict_lines = 0;
    for (std::size_t at = output.find("Konflikt: "); at != std::string::npos;
         at = output.find("Konflikt: ", at + 1)) {
      ++conflict_lines;
      const std::string line = output.substr(at, output.find("\r\n", at) - at);
      const std::size_t path_at = line.find(Native("rw/2016/06/"));
      ASSERT_NE(path_at, std::string::npos) << line;
      std::string path = line.substr(path_at, line.find(' ', path_at) - path_at);
      EXPECT_EQ(path.ends_with(".gz"), run == 0) << line;
      std::replace(path.begin(), path.end(), '\\', '/');  // as this machine names it
      EXPECT_TRUE(Exists(path)) << line;
    }
    EXPECT_EQ(conflict_lines, written[1 - run]);
  }
}

// A file named as a source from which nothing is read as a product is an
// error that says what it seemed to be: the web server's error page saved
// under an archive's name, text, an empty file, a radar file of another
// product; an archive of other files. In a folder such files are passed
// over as always.
TEST_F(Import, NamedSourcesWithoutProductsAreErrors) {
  const std::string page = "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
                           "<body><h1>Not Found</h1></body></html>\n";
  rwgen::OdimContent radar = OdimHour(3);
  radar.prodname = "RX";
  const std::pair<std::string, std::string> sources[] = {
      {"RW201608.tar.gz", page},
      {"RW201609.tar.gz", rwgen::Gzip(page)},
      {"liesmich.txt", "Stündliche Produkte, Juni 2016\n"},
      {"leer.bin", ""},
      {"rauschen.bin", std::string("\x00\x01\xFE\xFF\x7F", 5)},
      {"radar.hdf5", rwgen::OdimFile(radar)},
      {"texte.tar", rwgen::Tar({rwgen::File("a.txt", "eins\n"), rwgen::File("b.txt", "zwei\n")})},
      {"mit-produkt.tar", rwgen::Tar({rwgen::File("a.txt", "eins\n"), rwgen::File(Name(1), Hour(1))})},
  };
  std::vector<std::string> args;
  for (const auto& [name, bytes] : sources) {
    Put("dl/" + name, bytes);
    Put("ordner/" + name, bytes);
    args.push_back("dl/" + name);
  }
  args.push_back("rw/");
  RunResult run = Pluvimport(args);
  EXPECT_EQ(run.status, 1);
  auto error = [](const std::string& name, const std::string& what) {
    return "Fehler: " + Native("dl/" + name) + ": kein RW-Produkt (" + what + ")";
  };
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({error("RW201608.tar.gz", "HTML-Seite"), error("RW201609.tar.gz", "HTML-Seite"),
                            error("liesmich.txt", "Text"), error("leer.bin", "leere Datei"),
                            error("rauschen.bin", "unbekanntes Format"), error("radar.hdf5", "HDF5 ohne RW"),
                            error("texte.tar", "Archiv ohne RW-Produkte")}) +
                LinesOf(Summary(1, 0, 0, {{"kein RW-Produkt", 7}}, 3)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(1)) == Hour(1));

  // The same files in a folder: what is no product is passed over.
  RunResult folder = Pluvimport({"ordner", "rw/"});
  EXPECT_EQ(folder.status, 0);
  EXPECT_EQ(AfterBanner(folder.output), kTitle + LinesOf(Summary(0, 1, 0, {}, 9)));
}

TEST_F(Import, ConflictingProductIsLeftAlone) {
  LayOut("rw/", {{5, 50}});
  const std::string theirs = Hour(6);  // other bytes under the name of hour 5
  rwgen::WriteFile(dir_ / ("rw/2016/06/" + Name(5)), theirs);
  Put("src/" + Name(5), Hour(5));
  Put("src/" + Name(7), Hour(7));
  RunResult run = Pluvimport({"src/" + Name(5), "src/" + Name(7), "rw/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Konflikt: " + Native("src/" + Name(5) + ": rw/2016/06/" + Name(5)) +
                                " liegt schon mit anderem Inhalt vor und bleibt, wie es ist",
                        }) +
                LinesOf(Summary(1, 0, 1, {}, 0)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(5)) == theirs);
  EXPECT_TRUE(File("rw/2016/06/" + Name(7)) == Hour(7));
}

// Damaged and hostile deliveries: each is reported on its line, the rest is
// imported, nothing lands outside the tree.
TEST_F(Import, DamagedInputsAreReportedAndTheRestImported) {
  const std::string two = rwgen::Tar({rwgen::File(Name(0), Hour(0)), rwgen::File(Name(1), Hour(1))});
  Put("bad/a.tar", two.substr(0, 512 + Hour(0).size() + 512 + 700'000));
  const std::string gz2 = rwgen::Gzip(Hour(2));
  Put("bad/b.tar", rwgen::Tar({rwgen::File(Name(2) + ".gz", gz2.substr(0, gz2.size() / 2)),
                               rwgen::File(Name(3), Hour(3))}));
  // Paths out of the archive on any system: up, absolute, on a drive, on a server.
  Put("bad/c.tar",
      rwgen::Tar({rwgen::File("../../" + Name(4), Hour(4)), rwgen::File("/tmp/" + Name(4), Hour(4)),
                  rwgen::File("..\\..\\" + Name(4), Hour(4)), rwgen::File("C:\\" + Name(4), Hour(4)),
                  rwgen::File("\\\\server\\share\\" + Name(4), Hour(4)), rwgen::File("Z:/" + Name(4), Hour(4)),
                  TarMember{Name(5), "", TarMember::Type::kSymlink, "/etc/passwd"},
                  TarMember{"hart", "", TarMember::Type::kHardlink, Name(5)},
                  rwgen::File(Name(6), Hour(6))}));
  // Decompression bombs: an RW header and 20 MiB of zeros, compressed by itself
  // and as a member, which the archive passes by to read on.
  std::string bomb = rwgen::Header(rwgen::Stamp(2016, 6, 1, 8, 50));
  bomb += std::string(20 << 20, '\0');
  Put("bad/d/" + Name(7) + ".gz", rwgen::Gzip(bomb, 1));
  Put("bad/e.tar.gz", rwgen::Gzip(rwgen::Tar({rwgen::File(Name(8), bomb), rwgen::File(Name(9), Hour(9))}), 1));
  Put("bad/f/" + Name(11), Hour(10));
  std::string wide = Hour(12);
  wide.replace(wide.find("GP 900x 900"), 11, "GP1200x1100");
  Put("bad/g/" + Name(12), wide);
  Put("bad/h/" + Name(13), "");
  Put("bad/i/" + Name(14) + ".gz", rwgen::Gzip("Kein Produkt"));
  const std::string odim = rwgen::OdimFile(OdimHour(15));
  Put("bad/j/" + Name(15) + ".hdf5", odim.substr(0, odim.size() / 2));
  rwgen::OdimContent no_projdef = OdimHour(16);
  no_projdef.with_projdef = false;
  Put("bad/k/" + Name(16) + ".hdf5", rwgen::OdimFile(no_projdef));

  RunResult run = Pluvimport({"bad", "rw/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({
                         "Fehler: " + Native("bad/a.tar") + " > " + Name(1) + ": Archiv beschädigt (vorzeitig zu Ende)",
                         "Fehler: " + Native("bad/b.tar") + " > " + Name(2) + ".gz: Komprimierung beschädigt (gzip: vorzeitig zu Ende)",
                         "Fehler: " + Native("bad/c.tar") + " > ../../" + Name(4) + ": Pfad im Archiv zeigt aus dem Archiv heraus (nicht gelesen)",
                         "Fehler: " + Native("bad/c.tar") + " > /tmp/" + Name(4) + ": Pfad im Archiv zeigt aus dem Archiv heraus (nicht gelesen)",
                         "Fehler: " + Native("bad/c.tar") + " > ..\\..\\" + Name(4) + ": Pfad im Archiv zeigt aus dem Archiv heraus (nicht gelesen)",
                         "Fehler: " + Native("bad/c.tar") + " > C:\\" + Name(4) + ": Pfad im Archiv zeigt aus dem Archiv heraus (nicht gelesen)",
                         "Fehler: " + Native("bad/c.tar") + " > \\\\server\\share\\" + Name(4) + ": Pfad im Archiv zeigt aus dem Archiv heraus (nicht gelesen)",
                         "Fehler: " + Native("bad/c.tar") + " > Z:/" + Name(4) + ": Pfad im Archiv zeigt aus dem Archiv heraus (nicht gelesen)",
                         "Fehler: " + Native("bad/c.tar") + " > " + Name(5) + ": Verknüpfung im Archiv (nicht gefolgt)",
                         "Fehler: " + Native("bad/c.tar") + " > hart: Verknüpfung im Archiv (nicht gefolgt)",
                         "Fehler: " + Native("bad/d/" + Name(7)) + ".gz: größer als ein Produkt sein kann (entpackt mehr als 1984096 Bytes)",
                         "Fehler: " + Native("bad/e.tar.gz") + " > " + Name(8) + ": größer als ein Produkt sein kann (mehr als 1984096 Bytes)",
                         "Fehler: " + Native("bad/f/" + Name(11)) + ": Zeit im Namen und im Produkt verschieden (Name 1606011150, Produkt 1606011050)",
                         "Fehler: " + Native("bad/g/" + Name(12)) + ": kein Raster 900x 900 (GP1200x1100)",
                         "Fehler: " + Native("bad/h/" + Name(13)) + ": kein RW-Produkt (leer)",
                         "Fehler: " + Native("bad/i/" + Name(14)) + ".gz: kein RW-Produkt (unbekanntes Format)",
                         "Fehler: " + Native("bad/j/" + Name(15)) + ".hdf5: HDF5-Datei nicht lesbar (kein lesbares HDF5)",
                         "Fehler: " + Native("bad/k/" + Name(16)) + ".hdf5: HDF5-Angaben fehlen oder ungültig (/where/projdef: fehlt)",
                     }) +
                LinesOf(Summary(4, 0, 0,
                                {{"Archiv beschädigt", 1},
                                 {"Komprimierung beschädigt", 1},
                                 {"Pfad im Archiv zeigt aus dem Archiv heraus", 6},
                                 {"Verknüpfung im Archiv", 2},
                                 {"größer als ein Produkt sein kann", 2},
                                 {"Zeit im Namen und im Produkt verschieden", 1},
                                 {"kein Raster 900x 900", 1},
                                 {"kein RW-Produkt", 2},
                                 {"HDF5-Datei nicht lesbar", 1},
                                 {"HDF5-Angaben fehlen oder ungültig", 1}},
                                0)));
  std::map<std::string, std::string> expected;
  for (int hour : {0, 3, 6, 9}) expected["2016/06/" + Name(hour)] = Hour(hour);
  EXPECT_TRUE(Files(dir_ / "rw") == expected);
  // Nothing outside the tree: the folder holds the sources and the tree alone.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(dir_.path())) top.push_back(entry.path().filename());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"bad", "rw"}));
  EXPECT_FALSE(fs::exists("/tmp/" + Name(4)));
}

// Two products of one hour in one run: the first in the order of the
// sources is written, the second is the conflict, however the workers race.
TEST_F(Import, SameHourTwiceInOneRunFirstWins) {
  const std::string other = rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 1, 5, 50)), rwgen::Zero);
  Put("src/a/" + Name(5) + ".bz2", rwgen::Bzip2(Hour(5)));  // slow to inflate
  Put("src/b/" + Name(5), other);                            // other bytes, ready at once
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(dir_ / "rw");
    RunResult result = Pluvimport({"src", "rw/"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(AfterBanner(result.output),
              kTitle + Lines({"Konflikt: " + Native("src/b/" + Name(5) + ": rw/2016/06/" + Name(5)) +
                              " liegt schon mit anderem Inhalt vor und bleibt, wie es ist"}) +
                  LinesOf(Summary(1, 0, 1, {}, 0)));
    EXPECT_TRUE(File("rw/2016/06/" + Name(5)) == Hour(5));
  }
}

// Whatever holds a product's name in the tree is left alone: a folder, and
// where the system has them (not Windows), a link that leads nowhere and a FIFO.
TEST_F(Import, AnythingUnderAProductNameInTheTreeIsAConflict) {
  fs::create_directories(dir_ / "rw/2016/06");
  std::vector<int> hours = {3};
  fs::create_directory(dir_ / ("rw/2016/06/" + Name(3)));
  if (!TargetIsWindows()) {
    ASSERT_EQ(::symlink("/nonexistent", (dir_ / ("rw/2016/06/" + Name(1))).c_str()), 0);
    ASSERT_EQ(::mkfifo((dir_ / ("rw/2016/06/" + Name(2))).c_str(), 0600), 0);
    hours = {1, 2, 3};
  }
  for (int hour : hours) Put("src/" + Name(hour), Hour(hour));
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 1);
  std::string conflicts;
  for (int hour : hours) {
    conflicts += "Konflikt: " + Native("src/" + Name(hour) + ": rw/2016/06/" + Name(hour)) +
                 " liegt schon mit anderem Inhalt vor und bleibt, wie es ist\r\n";
  }
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + conflicts + LinesOf(Summary(0, 0, static_cast<int>(hours.size()), {}, 0)));
}

// What a source folder holds besides files is never dropped in silence.
TEST_F(Import, EntriesOfSourceFoldersThatAreNoFiles) {
  if (TargetIsWindows()) GTEST_SKIP() << "FIFOs and symbolic links of this machine are no Windows things";
  Put("src/" + Name(1), Hour(1));
  ASSERT_EQ(::mkfifo((dir_ / ("src/" + Name(2))).c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/nonexistent", (dir_ / ("src/" + Name(3))).c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "src/rohr").c_str(), 0600), 0);
  fs::create_directory(dir_ / "elsewhere");
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / "src/ordner").c_str()), 0);
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Fehler: src/" + Name(2) + ": kein RW-Produkt (keine Datei)",
                            "Fehler: src/" + Name(3) + ": kein RW-Produkt (Verknüpfung ins Leere)"}) +
                LinesOf(Summary(1, 0, 0, {{"kein RW-Produkt", 2}}, 2)));
}

// Members and entries that are no products, however they look: special
// tar members named like products, tars whose first member's name looks
// like another form, headers that contradict the product, names made to
// forge report lines or command the terminal.
TEST_F(Import, HostileMembersAndNamesAreReported) {
  auto member = [](std::string path, char typeflag, std::string bytes = "") {
    return TarMember{std::move(path), std::move(bytes), TarMember::Type::kFile, "", typeflag};
  };
  Put("src/a.tar", rwgen::Tar({member(Name(1), '6'), member(Name(2), '3'), member(Name(3), '4'),
                               member(Name(4), 'M', "Fortsetzung"), member(Name(5), 'D', "Liste"),
                               member("rohr", '6'), rwgen::File(Name(6), Hour(6))}));
  Put("src/b.tar", rwgen::Tar({rwgen::File("BZh91AY&SY-notes.txt", "Notizen"), rwgen::File(Name(7), Hour(7))}));
  Put("src/c.tar", rwgen::Tar({rwgen::File("RW030950100000814-readme.txt", "x"), rwgen::File(Name(8), Hour(8))}));
  Put("src/d.tar", rwgen::Tar({rwgen::File(Name(11) + "\n\x1b[31mgefälscht", "kein Produkt")}));
  std::string wrong_length = Hour(9);
  wrong_length.replace(wrong_length.find("BY1620134"), 9, "BY1620133");
  Put("src/" + Name(9), wrong_length);
  std::string single_radar = Hour(10);
  single_radar.replace(8, 5, "10132");
  Put("src/" + Name(10), single_radar);
  // Windows takes no control characters in file names.
  if (!TargetIsWindows()) Put("src/raa01-rw_10000-x\r\nKonflikt", "x");

  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({
                         "Fehler: " + Native("src/a.tar") + " > " + Name(1) + ": kein RW-Produkt (FIFO im Archiv)",
                         "Fehler: " + Native("src/a.tar") + " > " + Name(2) + ": kein RW-Produkt (Gerätedatei im Archiv)",
                         "Fehler: " + Native("src/a.tar") + " > " + Name(3) + ": kein RW-Produkt (Gerätedatei im Archiv)",
                         "Fehler: " + Native("src/a.tar") + " > " + Name(4) +
                             ": kein RW-Produkt (Mitglied einer Art, die nicht gelesen wird)",
                         "Fehler: " + Native("src/a.tar") + " > " + Name(5) + ": kein RW-Produkt (Ordner im Archiv)",
                         "Fehler: " + Native("src/d.tar") + " > " + Name(11) +
                             "\\x0A\\x1B[31mgefälscht: kein RW-Produkt (unbekanntes Format)",
                         "Fehler: " + Native("src/" + Name(9)) +
                             ": Länge im Kopf (BY) widerspricht der Datei (BY1620133, Datei 1620134 Bytes)",
                         "Fehler: " + Native("src/" + Name(10)) + ": kein RW-Komposit (Produktnummer 10132)",
                     }) +
                (TargetIsWindows() ? ""
                                   : Lines({"Fehler: src/raa01-rw_10000-x\\x0D\\x0AKonflikt: kein RW-Produkt "
                                            "(unbekanntes Format)"})) +
                LinesOf(Summary(3, 0, 0,
                                {{"kein RW-Produkt", TargetIsWindows() ? 6 : 7},
                                 {"Länge im Kopf (BY) widerspricht der Datei", 1},
                                 {"kein RW-Komposit", 1}},
                                3)));
  std::map<std::string, std::string> expected;
  for (int hour : {6, 7, 8}) expected["2016/06/" + Name(hour)] = Hour(hour);
  EXPECT_TRUE(Files(dir_ / "rw") == expected);
}

// What stands in the tree where a stopped run would have left a temporary
// file, but is no file, never holds the run; a data path too long for the
// names of its products is refused before anything is read.
TEST_F(Import, TreesThatCannotHoldTheRun) {
  fs::create_directories(dir_ / "rw/2016/06/.pluvimport-y.part");
  if (!TargetIsWindows()) {
    ASSERT_EQ(::mkfifo((dir_ / "rw/2016/06/.pluvimport-x.part").c_str(), 0600), 0);
  }
  Put("src/" + Name(1), Hour(1));
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(File("rw/2016/06/" + Name(1)) == Hour(1));
  EXPECT_TRUE(fs::is_directory(dir_ / "rw/2016/06/.pluvimport-y.part"));
  if (!TargetIsWindows()) {
    EXPECT_EQ(fs::symlink_status(dir_ / "rw/2016/06/.pluvimport-x.part").type(), fs::file_type::fifo);
  }

  const std::string deep = "rw/" + std::string(213, 'd') + "/";  // 217 + 43 characters
  fs::create_directories(dir_ / deep);
  RunResult too_long = Pluvimport({"src", deep});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_EQ(AfterBanner(too_long.output),
            kTitle + "EInOutError: Ungültiger Dateiname - " +
                Native(deep + "JJJJ/MM/raa01-rw_10000-JJMMTTHHmm-dwd---bin") + " (länger als 259 Zeichen)\r\n");
  EXPECT_TRUE(Files(dir_ / deep).empty());
  // One character less is taken.
  const std::string long_enough = "rw/" + std::string(212, 'd') + "/";
  fs::create_directories(dir_ / long_enough);
  EXPECT_EQ(Pluvimport({"src", long_enough}).status, 0);
  EXPECT_TRUE(File(long_enough + "2016/06/" + Name(1)) == Hour(1));
}

// Deliveries made to take memory: bombs of binary and HDF5 products as
// members, archives in archives. Each is reported until the archive has
// inflated 2000 times what was read of it; the memory stays bounded.
TEST_F(Import, HostileDeliveriesStayWithinMemory) {
  const std::string rw_bomb = rwgen::Gzip(rwgen::Header(rwgen::Stamp(2016, 6, 1, 0, 50)) +
                                              std::string(17 << 20, '\0'), 1);
  const std::string hdf5_bomb = rwgen::Gzip(std::string("\x89HDF\r\n\x1a\n", 8) + std::string(17 << 20, '\0'), 1);
  std::vector<TarMember> members;
  for (int i = 0; i < 24; ++i) members.push_back(rwgen::File("bombe" + std::to_string(100 + i) + ".gz", rw_bomb));
  for (int i = 0; i < 8; ++i) members.push_back(rwgen::File(Name(i) + ".hdf5.gz", hdf5_bomb));
  std::string nested = rwgen::Tar(members);
  for (int level = 0; level < 3; ++level) nested = rwgen::Tar({rwgen::File("level.tar.gz", rwgen::Gzip(nested, 1))});
  Put("src/bombs.tar", nested);
  Put("src/" + Name(12), Hour(12));
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 1);
  const std::string summary = LinesOf(Summary(1, 0, 0, {{"größer als ein Produkt sein kann", 26}}, 0));
  EXPECT_TRUE(run.output.ends_with(
      "Fehler: " + Native("src/bombs.tar") + " > level.tar.gz > level.tar.gz > level.tar.gz > " + Name(1) +
      ".hdf5.gz: größer als ein Produkt sein kann (entpackt mehr als das 2000fache der gelesenen "
      "Bytes, Rest der Quelle nicht gelesen)\r\n" + summary))
      << run.output;
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.max_rss_kib, 128 * 1024);
#endif
  EXPECT_TRUE(File("rw/2016/06/" + Name(12)) == Hour(12));
}

// Small .gz files that inflate to HDF5 files of almost the largest size
// taken: what they inflate to waits for the HDF5 helpers within the memory
// bound, whatever the number of workers.
TEST_F(Import, LargeHdf5FilesWaitForTheirHelpersWithinMemory) {
  rwgen::OdimContent large = OdimHour(13);
  large.padding = 15'500'000;
  const std::string file = rwgen::OdimFile(large);
  ASSERT_GT(file.size(), 15'500'000u);
  ASSERT_LT(file.size(), 16u << 20);
  const std::string packed = rwgen::Gzip(file, 1);
  for (int i = 0; i < 40; ++i) Put("src/" + std::to_string(100 + i) + ".hdf5.gz", packed);
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kTitle + LinesOf(Summary(1, 39, 0, {}, 0, 40)));
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.max_rss_kib, 128 * 1024);
#endif
  EXPECT_TRUE(File("rw/2016/06/" + Name(13)) == OdimHourAsBinary(13));
}

// A delivery ends in time in proportion to its size: a member of 2^42 zero
// bytes made of concatenated bzip2 streams (2.2 MB), in a file and through
// a pipe, is reported within seconds, not after inflating for minutes.
TEST_F(Import, BombsAreReportedInSeconds) {
  const std::string zeros = rwgen::Bzip2OfZeros(40 << 20);  // some 50 bytes
  ASSERT_LT(zeros.size(), 100u);
  // A product, then the header of the bomb, then the streams of its data.
  const std::string product = rwgen::Tar({rwgen::File(Name(0), Hour(0))});
  const std::string head = rwgen::Bzip2(product.substr(0, product.size() - 1024) +
                                        rwgen::TarHeader(rwgen::File("nullen", ""), std::uint64_t{1} << 42));
  auto bomb = [&](std::size_t streams) {
    std::string bytes = head;
    for (std::size_t i = 0; i < streams; ++i) bytes += zeros;
    return bytes;
  };
  const std::string line =
      "Fehler: " + std::string("%s") + " > nullen: größer als ein Produkt sein kann (entpackt mehr als das 50fache der "
      "gelesenen Bytes an anderem als Produkten, Rest der Quelle nicht gelesen)";
  auto expected = [&](const std::string& source, int written) {
    std::string report = line;
    report.replace(report.find("%s"), 2, source);
    return kTitle + Lines({report}) +
           LinesOf(Summary(written, 1 - written, 0, {{"größer als ein Produkt sein kann", 1}}, 1));
  };

  Put("src/bomb.tar.bz2", bomb(45'000));
  ASSERT_GT(File("src/bomb.tar.bz2").size(), 2'000'000u);
  auto start = std::chrono::steady_clock::now();
  RunResult run = Pluvimport({"src/bomb.tar.bz2", "rw/"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output), expected(Native("src/bomb.tar.bz2"), 1));
  EXPECT_TRUE(File("rw/2016/06/" + Name(0)) == Hour(0));

  // Through a pipe, whose size is not known.
  if (TargetIsWindows()) GTEST_SKIP() << "a FIFO of this machine is no Windows pipe";
  ::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const std::string piped = bomb(1500);
  std::thread writer([&] {
    const int fd = ::open((dir_ / "pipe").c_str(), O_WRONLY);
    for (std::size_t at = 0; fd >= 0 && at < piped.size();) {
      const ssize_t n = ::write(fd, piped.data() + at, piped.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  start = std::chrono::steady_clock::now();
  RunResult through_pipe = Pluvimport({"pipe", "rw/"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  writer.join();
  EXPECT_EQ(through_pipe.status, 1);
  EXPECT_EQ(AfterBanner(through_pipe.output), expected("pipe", 0));
}

// A large file that is no product, packed beside the products (a film, a
// disk image), is passed by in a compressed archive as in a plain one: its
// bytes earn what inflating them costs, as long as it packs no tighter than
// other data does.
TEST_F(Import, LargeOtherMembersOfCompressedArchivesArePassedBy) {
  std::string other(72 << 20, '\0');  // packs 27 to 1 with gzip -6
  for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(rwgen::Hash(1, 2, i));
  fs::create_directories(dir_ / "src");
  rwgen::TarGzFile archive(dir_ / "src/RW201606.tar.gz");
  archive.Add("aufnahme.bin", other);
  archive.Add(Name(0), Hour(0));
  archive.Add(Name(1), Hour(1));
  archive.Close();
  other = std::string();
  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(AfterBanner(run.output), kTitle + LinesOf(Summary(2, 0, 0, {}, 1)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(1)) == Hour(1));
}

// Hours dry in most of the grid, packed by tar --sparse, keep little more
// than their wet rows; their holes count like inflated bytes, earned by
// the bytes stored, so that days of them are read whole, plain or
// compressed.
TEST_F(Import, SparseArchivesOfDryHoursAreReadWhole) {
  std::vector<TarMember> members;
  for (int day = 1; day <= 3; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      const std::string stamp = rwgen::Stamp(2016, 6, day, hour, 50);
      members.push_back(rwgen::File(
          rwgen::ProductName(2016, 6, day, hour, 50),
          rwgen::Product(rwgen::Header(stamp), [hour](int x, int y) {
            return static_cast<std::uint16_t>(y < 60 ? rwgen::Hash(x, y, hour) % 300 : 0);
          })));
    }
  }
  const std::string sparse = rwgen::SparseTar(members);
  ASSERT_LT(sparse.size(), members.size() * 120'000);  // 1.6 MB a product, most of it holes
  Put("a/RW201606.tar", sparse);
  Put("b/RW201606.tar.gz", rwgen::Gzip(sparse));
  for (const char* source : {"a", "b"}) {
    fs::remove_all(dir_ / "rw");
    fs::create_directories(dir_ / "rw");
    RunResult run = Pluvimport({source, "rw/"});
    EXPECT_EQ(run.status, 0) << source;
    EXPECT_EQ(AfterBanner(run.output), kTitle + LinesOf(Summary(72, 0, 0, {}, 0))) << source;
    EXPECT_TRUE(File("rw/2016/06/" + members[71].path) == members[71].bytes) << source;
  }
}

TEST_F(Import, FailingTreeEndsTheRunAndLeavesNothingPartial) {
  Put("src/RW201606.tar", rwgen::Tar({rwgen::File(Name(0), Hour(0)), rwgen::File(Name(1), Hour(1))}));
  // The folder of the data path does not exist: nothing is read.
  RunResult missing = Pluvimport({"src/RW201606.tar", "none/rw/"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(AfterBanner(missing.output), kTitle + "EInOutError: Ungültiger Dateiname - " + Native("none/rw/") + "\r\n");
  if (TargetIsWindows()) GTEST_SKIP() << "file size limits and users of this machine do not reach into Wine";

  // Files may not grow beyond 1 MB: the product fails to be written, and
  // the summary says that a rerun is needed.
  Put("src/one/" + Name(0), Hour(0));
  RunOptions small;
  small.file_size_limit = 1 << 20;
  RunResult full = Pluvimport({"src/one", "rw/"}, small);
  EXPECT_EQ(full.status, 1);
  const std::size_t width = Characters("  Produkte anderer Minuten als 50 und 45:");
  EXPECT_EQ(AfterBanner(full.output),
            kTitle + LinesOf(Summary(0, 0, 0, {}, 0)) +
                Lines({Row("  nicht abgelegt (Ablage abgebrochen):", 1, width),
                       "Die Ablage wurde abgebrochen: ein neuer Lauf mit denselben Quellen legt ab,",
                       "was noch fehlt.", "EInOutError: E/A-Fehler 27"}));
  EXPECT_TRUE(Files(dir_ / "rw").empty());

  // A tree that may not be written.
  const std::string why = WhyNotUnprivileged();
  if (!why.empty()) GTEST_SKIP() << "cannot drop privileges: " << why;
  fs::permissions(dir_.path(), fs::perms::all);
  fs::permissions(dir_ / "src", fs::perms::all);
  fs::permissions(dir_ / "src/RW201606.tar", fs::perms::all);
  RunResult denied = Pluvimport({"src/RW201606.tar", "rw/"}, Unprivileged());
  EXPECT_EQ(denied.status, 1);
  EXPECT_TRUE(denied.output.ends_with("EInOutError: Dateizugriff verweigert\r\n")) << denied.output;
  EXPECT_TRUE(Files(dir_ / "rw").empty());

  // A month folder that may be written but not read takes the products,
  // unlocked and unsynced.
  fs::create_directories(dir_ / "wo/2016/06");
  fs::permissions(dir_ / "wo", fs::perms::all);
  fs::permissions(dir_ / "wo/2016", fs::perms::all);
  fs::permissions(dir_ / "wo/2016/06", fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                           fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
  RunResult write_only = Pluvimport({"src/RW201606.tar", "wo/"}, Unprivileged());
  EXPECT_EQ(write_only.status, 0) << write_only.output;
  fs::permissions(dir_ / "wo/2016/06", fs::perms::all);
  EXPECT_FALSE(Files(dir_ / "wo").empty());
}

// `packed` (stored, not compressed: its bytes are the data's) with one
// byte flipped inside the cells of `product`, which it holds.
std::string FlippedIn(const std::string& packed, const std::string& product) {
  const std::size_t at = packed.find(product.substr(800'000, 64));
  EXPECT_NE(at, std::string::npos);
  std::string damaged = packed;
  damaged[at + 10] = static_cast<char>(~damaged[at + 10]);
  return damaged;
}

// A product taken from compressed data is named only once every checksum
// that covers its bytes held: damage that still decodes (a flipped byte in
// a stored block, a damaged bzip2 block) or a cut lays nothing of the
// member it hit, only products of members verified before. From the disk,
// laid compressed, and through a pipe as a fetched archive comes.
TEST_F(Import, NothingOfADamagedMemberIsNamed) {
  const std::string tar =
      rwgen::Tar({rwgen::File(Name(0), Hour(0)), rwgen::File(Name(1), Hour(1)), rwgen::File(Name(2), Hour(2))});
  const std::string stored = rwgen::Gzip(tar, 0);
  // Two members: the first ends after the second product's data.
  const std::size_t cut = 2 * (512 + (Hour(0).size() + 511) / 512 * 512);
  const std::string first = rwgen::Gzip(tar.substr(0, cut), 0);
  const std::string bzip2 = rwgen::Bzip2(tar);
  std::string bzip2_damaged = bzip2;  // in its last block
  bzip2_damaged[bzip2.size() - 1000] = static_cast<char>(~bzip2_damaged[bzip2.size() - 1000]);
  const std::string product_gz = rwgen::Gzip(Hour(3), 0);
  std::string product_bz2 = rwgen::Bzip2(Hour(3));  // its stream's checksum damaged
  product_bz2[product_bz2.size() - 3] = static_cast<char>(~product_bz2[product_bz2.size() - 3]);
  struct Case {
    std::string name;  // the file's name, below src/
    std::string bytes;
    std::vector<int> laid;  // the hours the tree holds afterwards
    std::string line;       // the report line's end
    int discarded;
  };
  const std::string crc = ": Komprimierung beschädigt (gzip: Prüfsumme falsch)";
  const std::vector<Case> cases = {
      {"first.tar.gz", FlippedIn(stored, Hour(0)), {}, crc, 3},
      {"middle.tar.gz", FlippedIn(stored, Hour(1)), {}, crc, 3},
      {"last.tar.gz", FlippedIn(stored, Hour(2)), {}, crc, 3},
      {"second-member.tar.gz", first + FlippedIn(rwgen::Gzip(tar.substr(cut), 0), Hour(2)), {0, 1}, crc, 1},
      {"block.tar.bz2", bzip2_damaged, {}, ": Komprimierung beschädigt (bzip2: Daten beschädigt)", 3},
      {"cut.tar.gz", stored.substr(0, stored.size() * 4 / 5),
       {}, " > " + Name(2) + ": Komprimierung beschädigt (gzip: vorzeitig zu Ende)", 2},
      {"garbage.tar.gz", stored + "GARBAGE", {0, 1, 2}, ": Komprimierung beschädigt (gzip: fremde Daten nach dem Ende)",
       0},
      {Name(3) + ".gz", FlippedIn(product_gz, Hour(3)), {}, crc, 0},
      {Name(3) + ".bz2", product_bz2, {}, ": Komprimierung beschädigt (bzip2: Daten beschädigt)", 0},
  };
  for (const Case& c : cases) {
    Put("src/" + c.name, c.bytes);
    for (const bool gzip : {false, true}) {
      for (const bool piped : {false, true}) {
        if (piped && TargetIsWindows()) continue;  // a FIFO of this machine is no Windows pipe
        const std::string data = c.name + (gzip ? "-gzip" : "") + (piped ? "-pipe" : "") + "/";
        fs::create_directories(dir_ / data);
        std::vector<std::string> args;
        if (gzip) args.push_back("--gzip");
        std::string source = "src/" + c.name;
        std::thread writer;
        if (piped) {
          // Of unknown size, read as it comes.
          source = "pipe-" + data.substr(0, data.size() - 1);
          ASSERT_EQ(::mkfifo((dir_ / source).c_str(), 0600), 0);
          writer = std::thread([&, path = dir_ / source] {
            std::FILE* pipe = std::fopen(path.c_str(), "w");
            if (pipe == nullptr) return;
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), pipe);
            std::fclose(pipe);
          });
        }
        args.push_back(source);
        args.push_back(data);
        const RunResult run = Pluvimport(args);
        if (writer.joinable()) writer.join();
        const std::string label = c.name + (gzip ? " --gzip" : "") + (piped ? " pipe" : "");
        EXPECT_EQ(run.status, 1) << label;
        std::vector<std::string> summary =
            Summary(static_cast<int>(c.laid.size()), 0, 0, {{"Komprimierung beschädigt", 1}}, 0, 0, 0, 0, 0,
                    gzip ? static_cast<int>(c.laid.size()) : 0);
        if (c.discarded > 0) {
          summary.push_back(Row("  verworfen (Komprimierung beschädigt):", c.discarded,
                                Characters("  Produkte anderer Minuten als 50 und 45:")));
        }
        EXPECT_EQ(AfterBanner(run.output), kTitle + LinesOf({"Fehler: " + Native(source) + c.line}) + LinesOf(summary))
            << label;
        std::map<std::string, std::string> expected;
        for (int hour : c.laid) expected["2016/06/" + Name(hour) + (gzip ? ".gz" : "")] = Hour(hour);
        std::map<std::string, std::string> tree = Files(dir_ / data);
        if (gzip) {
          for (auto& [path, bytes] : tree) bytes = rwgen::Gunzip(bytes);
        }
        EXPECT_TRUE(tree == expected) << label << ": " << tree.size() << " files";
      }
    }
  }
}

// What follows a product waiting for its checksum goes on and is counted
// at once: a member of many other files behind it takes no memory of them.
TEST_F(Import, FilesBehindAWaitingProductTakeNoMemory) {
  if (TargetIsWindows()) GTEST_SKIP() << "the peak memory of a program under Wine is Wine's";
  fs::create_directories(dir_ / "src");
  {
    rwgen::TarGzFile archive((dir_ / "src/viele.tar.gz"));
    archive.Add(Name(0), Hour(0));
    for (int i = 0; i < 400'000; ++i) archive.Add("lieferung/notiz-" + std::to_string(i) + ".txt", "");
    archive.Close();
  }
  fs::create_directory(dir_ / "rw");
  const RunResult run = Pluvimport({"src/viele.tar.gz", "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(File("rw/2016/06/" + Name(0)), Hour(0));
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.max_rss_kib, 128 * 1024);
#endif
}

// Killed while the products of a member wait for its checksum: no product
// of it is named, and the next run removes what waited.
TEST_F(Import, KilledBeforeTheChecksumLeavesNoProductOfTheMember) {
  if (TargetIsWindows()) GTEST_SKIP() << "a FIFO of this machine is no Windows pipe";
  std::vector<TarMember> members;
  for (int hour = 0; hour < 8; ++hour) members.push_back(rwgen::File(Name(hour), Hour(hour)));
  const std::string packed = rwgen::Gzip(rwgen::Tar(members), 0);  // larger than what is looked at first
  Put("src/RW201606.tar.gz", packed);
  std::FILE* pipe = nullptr;
  const int pid = StartImportThroughPipe(packed, 100, &pipe);
  // Products wait, written whole, under temporary names.
  EXPECT_GE(WaitForWaiting(4), 4u);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(pipe);
  for (const auto& [path, bytes] : Files(dir_ / "rw")) {
    EXPECT_NE(path.find("/.pluvimport-"), std::string::npos) << path << " was named";
  }
  const RunResult run = Pluvimport({"src/RW201606.tar.gz", "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  std::map<std::string, std::string> expected;
  for (int hour = 0; hour < 8; ++hour) expected["2016/06/" + Name(hour)] = Hour(hour);
  EXPECT_TRUE(Files(dir_ / "rw") == expected);  // what waited is gone
}

// Products that wait for their member's checksum lie under temporary
// names: another run at the same time, which removes what stopped runs
// left, leaves them to the run that waits.
TEST_F(Import, WaitingProductsSurviveAnotherRunsCleanUp) {
  if (TargetIsWindows()) GTEST_SKIP() << "a FIFO of this machine is no Windows pipe";
  std::vector<TarMember> members;
  for (int hour = 0; hour < 8; ++hour) members.push_back(rwgen::File(Name(hour), Hour(hour)));
  const std::string packed = rwgen::Gzip(rwgen::Tar(members), 0);
  Put("src/" + Name(20), Hour(20));
  std::FILE* pipe = nullptr;
  const int pid = StartImportThroughPipe(packed, 100, &pipe);
  // All eight wait: the checksum is in the last bytes.
  EXPECT_EQ(WaitForWaiting(8), 8u);
  EXPECT_EQ(Pluvimport({"src/" + Name(20), "rw/"}).status, 0);
  EXPECT_EQ(WaitForWaiting(8), 8u);
  std::fwrite(packed.data() + packed.size() - 100, 1, 100, pipe);
  std::fclose(pipe);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::map<std::string, std::string> expected;
  for (int hour : {0, 1, 2, 3, 4, 5, 6, 7, 20}) expected["2016/06/" + Name(hour)] = Hour(hour);
  EXPECT_TRUE(Files(dir_ / "rw") == expected);
}

// A kill at any moment leaves only whole products under product names, and
// the next run completes the tree.
TEST_F(Import, KilledImportLeavesNoPartialProduct) {
  if (TargetIsWindows()) GTEST_SKIP() << "a FIFO of this machine is no Windows pipe: see KilledWindowsImport";
  std::vector<TarMember> members;
  for (int hour = 0; hour < 12; ++hour) members.push_back(rwgen::File(Name(hour), Hour(hour)));
  const std::string tar = rwgen::Tar(members);
  Put("src/RW201606.tar", tar);
  fs::create_directory(dir_ / "rw");
  // A stopped run of old that used temporary names.
  fs::create_directories(dir_ / "rw/2016/06");
  rwgen::WriteFile(dir_ / ("rw/2016/06/.pluvimport-" + Name(11) + "-1-1.part"), Hour(11).substr(0, 1000));

  // The archive comes through a pipe, slowly; the import is killed halfway.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const int pid = StartProgram("pluvimport", dir_.path(), {"pipe", "rw/"});
  {
    std::FILE* pipe = std::fopen((dir_ / "pipe").c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    for (std::size_t at = 0; at < tar.size() / 2; at += 65536) {
      std::fwrite(tar.data() + at, 1, std::min<std::size_t>(65536, tar.size() - at), pipe);
      std::fflush(pipe);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Some products are in place before the kill.
    for (int i = 0; i < 2000 && Files(dir_ / "rw").size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(pipe);
  }
  const auto after_kill = Files(dir_ / "rw");
  EXPECT_GE(after_kill.size(), 2u);
  for (const auto& [path, bytes] : after_kill) {
    if (path.find(".pluvimport-") != std::string::npos) continue;  // the old leftover
    const int hour = std::stoi(path.substr(path.size() - 14, 2));
    EXPECT_TRUE(bytes == Hour(hour)) << path << " is not whole";
  }

  RunResult run = Pluvimport({"src/RW201606.tar", "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  std::map<std::string, std::string> expected;
  for (int hour = 0; hour < 12; ++hour) expected["2016/06/" + Name(hour)] = Hour(hour);
  EXPECT_TRUE(Files(dir_ / "rw") == expected);  // the leftover is gone too
}

// The processes of pluvimport.exe that Wine runs in `dir`: the import and its helpers.
std::vector<int> WindowsImportsIn(const std::string& dir) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const std::string comm = ReadWholeFile(entry.path() / "comm");
    if (comm.starts_with("pluvimport") && fs::read_symlink(entry.path() / "cwd", error) == fs::path(dir)) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// pluvimport.exe killed while it writes and its HDF5 helpers convert: only
// whole products under product names, no helper outlives it, and the next
// run completes the tree.
TEST_F(Import, KilledWindowsImport) {
  if (!TargetIsWindows()) GTEST_SKIP() << "the Windows program under Wine (KilledImportLeavesNoPartialProduct natively)";
  std::map<std::string, std::string> expected;
  for (int hour = 0; hour < 12; ++hour) {
    Put("src/a/" + Name(hour) + ".hdf5", rwgen::OdimFile(OdimHour(hour)));
    expected["2016/06/" + Name(hour)] = OdimHourAsBinary(hour);
  }
  for (int hour = 12; hour < 24; ++hour) {
    Put("src/b/" + Name(hour) + ".bz2", rwgen::Bzip2(Hour(hour)));
    expected["2016/06/" + Name(hour)] = Hour(hour);
  }
  fs::create_directories(dir_ / "rw/2016/06");
  rwgen::WriteFile(dir_ / ("rw/2016/06/.pluvimport-" + Name(11) + "-1-1.part"), Hour(11).substr(0, 1000));

  const int pid = StartProgram("pluvimport", dir_.path(), {Native("src/"), Native("rw/")});
  for (int i = 0; i < 4000 && Files(dir_ / "rw").size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  RecordProperty("products_before_the_kill", static_cast<int>(Files(dir_ / "rw").size()) - 1);
  // The helpers end with the import (its job object closes).
  for (int i = 0; i < 100 && !WindowsImportsIn(dir_.path()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(WindowsImportsIn(dir_.path()).empty());
  for (const auto& [path, bytes] : Files(dir_ / "rw")) {
    if (path.find(".pluvimport-") != std::string::npos) continue;  // a stopped run's, not under a product name
    EXPECT_TRUE(bytes == expected[path]) << path << " is not whole";
  }

  RunResult run = Pluvimport({"src", "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Files(dir_ / "rw") == expected);  // the leftovers are gone too
}

// pluvimport.exe lays the same tree as this machine's pluvimport, plain and
// compressed: a month archive of gzip members, loose bzip2 and gzip
// products, products of other minutes, HDF5 products as files and as
// members, and the climatology's monthly archive, cropped.
TEST_F(Import, WindowsTreeIsTheLinuxTree) {
  if (!TargetIsWindows()) GTEST_SKIP() << "compares pluvimport.exe under Wine with this machine's pluvimport";
  std::vector<TarMember> month = {TarMember{"RW201606", "", TarMember::Type::kDirectory, ""}};
  for (int hour = 0; hour < 8; ++hour) {
    month.push_back(rwgen::File("RW201606/" + Name(hour) + ".gz", rwgen::Gzip(Hour(hour))));
  }
  Put("src/RW201606.tar", rwgen::Tar(month));
  Put("src/neu/" + Name(8, 20) + ".bz2", rwgen::Bzip2(Hour(8, 20)));
  Put("src/neu/" + Name(9, 45) + ".gz", rwgen::Gzip(Hour(9, 45)));
  for (int hour = 10; hour < 14; ++hour) {
    Put("src/hdf5/" + Name(hour) + ".hdf5", rwgen::OdimFile(OdimHour(hour)));
  }
  rwgen::OdimContent rain = OdimHour(14);
  rain.cells = [](int col, int row) { return static_cast<std::uint16_t>((col * 7 + row * 3) % 5000); };
  Put("src/hdf5/RW-hdf5.tar.gz", rwgen::Gzip(rwgen::Tar({rwgen::File("RW-latest.hdf5", rwgen::OdimFile(rain))})));
  std::vector<TarMember> climatology;
  for (int hour = 15; hour < 18; ++hour) {
    climatology.push_back(rwgen::File(ClimatologyName(hour), ClimatologyHour(hour)));
  }
  // The climatology, a series of its own, into a data path of its own.
  Put("klima/2016/RW2017.002_201606.tar.gz", rwgen::Gzip(rwgen::Tar(climatology), 1));

  for (const std::string option : {"", "--gzip"}) {
    for (const auto& [source, products] : {std::pair<std::string, std::size_t>{"src", 15}, {"klima", 3}}) {
      fs::remove_all(dir_ / "rw");
      fs::remove_all(dir_ / "linux");
      fs::create_directories(dir_ / "linux");
      RunOptions linux_program;
      linux_program.native = true;
      linux_program.args = {option, source, "linux/"};
      std::vector<std::string> args = {option, source, "rw/"};
      if (option.empty()) {
        linux_program.args.erase(linux_program.args.begin());
        args.erase(args.begin());
      }
      RunResult on_linux = Run("pluvimport", "", linux_program);
      RunResult on_windows = Pluvimport(args);
      EXPECT_EQ(on_linux.status, 0) << option << source;
      EXPECT_EQ(on_windows.status, 0) << option << source;
      // The same report but for the separators of the paths, and the same tree.
      std::string linux_report = AfterBanner(on_linux.output);
      std::replace(linux_report.begin(), linux_report.end(), '/', '\\');
      EXPECT_EQ(AfterBanner(on_windows.output), linux_report) << option << source;
      const auto tree = Files(dir_ / "rw");
      EXPECT_EQ(tree.size(), products) << option << source;
      EXPECT_TRUE(tree == Files(dir_ / "linux")) << option << source;
    }
  }
}

// Names with umlauts, in sources, in the data path and in report lines; a
// source folder that holds the tree itself, whose year folders are not read
// as sources.
TEST_F(Import, UmlautsAndTheTreeInsideItsSource) {
  Put("Lieferung März/" + Name(0) + ".gz", rwgen::Gzip(Hour(0)));
  fs::create_directories(dir_ / "Lieferung März/Ablage für RW");
  const std::vector<std::string> args = {"Lieferung März", "fehlt-ö", "Lieferung März/Ablage für RW/"};
  RunResult run = Pluvimport(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Fehler: fehlt-ö: Quelle nicht gefunden (No such file or directory)"}) +
                LinesOf(Summary(1, 0, 0, {{"Quelle nicht gefunden", 1}}, 0)));
  EXPECT_TRUE(File("Lieferung März/Ablage für RW/2016/06/" + Name(0)) == Hour(0));

  RunResult again = Pluvimport({args[0], args[2]});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(AfterBanner(again.output), kTitle + LinesOf(Summary(0, 1, 0, {}, 0)));
}

TEST_F(Import, DialogueAsksForSourcesAndTheDataPath) {
  Put("src/" + Name(0) + ".gz", rwgen::Gzip(Hour(0)));
  Put("src/" + Name(1), Hour(1));
  const std::string prompts =
      "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
      "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
      "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
      "Daten-Pfad für RW-Dateien (d:\\rw-format\\): "
      "RW-Dateien komprimiert ablegen (j/n):  \r\n";
  // A data path without its final "/" would put the year folders beside
  // it, where the period tools never look: asked for again, with the
  // reason. Any answer but "j" or "J" lays the products as they are.
  fs::create_directories(dir_ / "rw");
  RunResult run = Run("pluvimport", "src/" + Name(0) + ".gz\r\nsrc/" + Name(1) + "\n\nneu2\nrw\nrw/\nnein\n");
  EXPECT_EQ(run.status, 0);
  const std::string data_prompt = "Daten-Pfad für RW-Dateien (d:\\rw-format\\): ";
  const std::string again = "Der Daten-Pfad muss mit \"" + TargetSeparator() + "\" enden, sonst hießen die Jahres-Ordner ";
  EXPECT_EQ(AfterBanner(run.output),
            kTitle +
                "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
                "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
                "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): " +
                data_prompt + Lines({again + "neu2JJJJ."}) + data_prompt + Lines({again + "rwJJJJ."}) + data_prompt +
                "RW-Dateien komprimiert ablegen (j/n):  \r\n" + LinesOf(Summary(2, 0, 0, {}, 0)));
  EXPECT_TRUE(File("rw/2016/06/" + Name(0)) == Hour(0));
  EXPECT_TRUE(File("rw/2016/06/" + Name(1)) == Hour(1));
  EXPECT_FALSE(Exists("neu22016"));
  EXPECT_FALSE(Exists("rw2016"));

  // A data path that ends with a year and a month folder of a tree gets a
  // warning that names the data path meant; the run goes on as asked.
  fs::create_directories(dir_ / "archiv/rw/2016/06");
  RunResult deep = Run("pluvimport", "src/" + Name(0) + ".gz\n\narchiv/rw/2016/06/\n\n");
  EXPECT_EQ(deep.status, 0);
  EXPECT_EQ(AfterBanner(deep.output),
            kTitle +
                "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
                "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): " +
                data_prompt +
                Lines({"Warnung: Der Daten-Pfad endet mit den Ordnern von Jahr und Monat, die Produkte kommen nach " +
                       Native("archiv/rw/2016/06/JJJJ/MM/") + "; gemeint ist wohl \"" + Native("archiv/rw/") + "\""}) +
                "RW-Dateien komprimiert ablegen (j/n):  \r\n" + LinesOf(Summary(1, 0, 0, {}, 0)));
  EXPECT_TRUE(File("archiv/rw/2016/06/2016/06/" + Name(0)) == Hour(0));

  // "j" or "J" lays the products compressed; the delivered .gz as it came.
  fs::create_directories(dir_ / "gz");
  RunResult packed = Run("pluvimport", "src\n\ngz/\nJ\n");
  EXPECT_EQ(packed.status, 0);
  EXPECT_EQ(AfterBanner(packed.output),
            kTitle + "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
                     "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): "
                     "Daten-Pfad für RW-Dateien (d:\\rw-format\\): "
                     "RW-Dateien komprimiert ablegen (j/n):  \r\n" +
                LinesOf(Summary(2, 0, 0, {}, 0, 0, 0, 0, 0, 2)));
  EXPECT_TRUE(File("gz/2016/06/" + Name(0) + ".gz") == rwgen::Gzip(Hour(0)));
  EXPECT_TRUE(rwgen::Gunzip(File("gz/2016/06/" + Name(1) + ".gz")) == Hour(1));

  // The input ends before the data path: there is no tree to write into.
  RunResult ended = Run("pluvimport", "src\n");
  EXPECT_EQ(ended.status, 1);
  const std::string source_prompt = "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): ";
  EXPECT_EQ(AfterBanner(ended.output), kTitle + source_prompt + source_prompt +
                                           "Daten-Pfad für RW-Dateien (d:\\rw-format\\): "
                                           "EInOutError: Versuch hinter dem Dateiende zu lesen\r\n");
}

// An answer file saved with a byte-order mark, as Windows editors save
// them: the mark is no part of the first source's name.
TEST_F(Import, DialogueAnswersWithByteOrderMark) {
  Put("src/" + Name(0) + ".gz", rwgen::Gzip(Hour(0)));
  Put("src/" + Name(1), Hour(1));
  fs::create_directories(dir_ / "plain");
  fs::create_directories(dir_ / "marked");
  const RunResult plain = Run("pluvimport", "src/" + Name(0) + ".gz\r\nsrc/\r\n\r\nplain/\r\nn\r\n");
  const RunResult marked = Run("pluvimport", "\xEF\xBB\xBFsrc/" + Name(0) + ".gz\r\nsrc/\r\n\r\nmarked/\r\nn\r\n");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(AfterBanner(marked.output), AfterBanner(plain.output));
  EXPECT_FALSE(Files(dir_ / "plain").empty());
  EXPECT_TRUE(Files(dir_ / "marked") == Files(dir_ / "plain"));
}

TEST_F(Import, CommandLine) {
  const std::string usage = Lines({
      "Aufruf: pluvimport [--gzip] QUELLE... DATENPFAD",
      "        pluvimport [--gzip] [--reihe betrieb|klima] --von JJJJ-MM-TT --bis JJJJ-MM-TT DATENPFAD",
      "        pluvimport              (fragt nach den Quellen und dem Daten-Pfad)",
      "",
      "Legt die RW-Produkte der Quellen (Ordner, tar-Archive, auch mit gzip oder",
      "bzip2 komprimiert, gzip-, bzip2- und HDF5-Dateien) so im DATENPFAD ab, wie",
      "die Zeitraum-Routinen sie lesen: DATENPFAD" + Native("JJJJ/MM/raa01-rw_10000-JJMMTTHHmm-dwd---bin"),
      "Der DATENPFAD endet deshalb mit \"" + TargetSeparator() + "\".",
      "Eine QUELLE kann eine Adresse mit http:// oder https:// sein: eine Datei, oder",
      "ein Ordner (endet mit \"/\"), dessen Dateien alle geholt werden.",
      "",
      "  --gzip              legt die Produkte mit gzip komprimiert ab (Name mit",
      "                      \".gz\"), wie alle Routinen sie lesen",
      "  --von, --bis        holt die Stunden dieser Tage (UTC, 00:50 des ersten bis",
      "                      23:50 des letzten) vom Open-Data-Server des DWD, nur was",
      "                      im Baum fehlt oder sich auf dem Server geändert hat",
      "  --reihe R           betrieb (die laufenden Produkte, Vorgabe) oder klima",
      "                      (die reprozessierte Klimatologie 2017.002)",
      "  --server URL        ein anderer Server mit denselben Ordnern (Vorgabe:",
      "                      https://opendata.dwd.de/)",
      "  --verbindungen N    höchstens N Übertragungen zugleich, 1 bis 8 (Vorgabe: 4)",
      "  --proxy URL         dieser Proxy statt https_proxy/http_proxy",
      "  --ca-datei DATEI    vertraut den Zertifikaten dieser Datei",
      "",
      "Status: 0 alles abgelegt oder schon vorhanden, 1 Fehler oder Konflikte,",
      "2 falscher Aufruf.",
  });
  // The usage on standard output when asked for, also after an option ("/?"
  // on Windows as well; passed as it is, not as a path).
  std::vector<std::vector<std::string>> help_calls = {{"--help"}, {"-h"}, {"--gzip", "-h", "src"}};
  if (TargetIsWindows()) help_calls.push_back({"/?"});
  for (const std::vector<std::string>& args : help_calls) {
    RunOptions options;
    options.args = args;
    RunResult help = Run("pluvimport", "", options);
    EXPECT_EQ(help.status, 0) << args[0];
    EXPECT_EQ(help.output, usage) << args[0];
    EXPECT_EQ(help.errors, "") << args[0];
  }
  // A data path without its final "/" would put the products where the
  // period tools never look: refused before a source is read, whether its
  // folder exists or not; so is an empty one.
  Put("src/" + Name(0), Hour(0));
  const std::string must_end = "pluvimport: Daten-Pfad muss mit \"" + TargetSeparator() + "\" enden: ";
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--"}, "pluvimport: Quelle und Daten-Pfad fehlen"},
      {{"src"}, "pluvimport: Daten-Pfad fehlt"},
      {{"src/"}, "pluvimport: Daten-Pfad fehlt"},
      {{"--fast", "src", "rw/"}, "pluvimport: unbekannte Option --fast"},
      {{"src", "rw"}, must_end + "\"rw\""},
      {{"src", "neu"}, must_end + "\"neu\""},
      {{"src", "rw/ "}, must_end + "\"" + Native("rw/ ") + "\""},
      {{"src", ""}, must_end + "\"\""},
  };

  // A wrong call: what is wrong and the usage on standard error, nothing on standard output.
  fs::create_directories(dir_ / "rw");
  for (const auto& [args, complaint] : wrong) {
    RunOptions options;
    for (const std::string& arg : args) options.args.push_back(Native(arg));
    RunResult run = RunProgram("pluvimport", dir_.path(), "", options);
    EXPECT_FALSE(run.timed_out) << complaint;
    EXPECT_EQ(run.status, 2) << complaint;
    EXPECT_EQ(run.output, "") << complaint;
    EXPECT_EQ(run.errors, complaint + "\r\n" + usage) << complaint;
  }
  EXPECT_TRUE(Files(dir_ / "rw").empty());
  EXPECT_FALSE(fs::exists(dir_ / "rw2016"));
  EXPECT_FALSE(fs::exists(dir_ / "neu2016"));
  EXPECT_FALSE(fs::exists(dir_ / "2016"));
  // On Windows a data path may end with "/" as well.
  if (TargetIsWindows()) {
    RunOptions forward;
    forward.args = {"src", "rw/"};
    EXPECT_EQ(Run("pluvimport", "", forward).status, 0);
    EXPECT_TRUE(File("rw/2016/06/" + Name(0)) == Hour(0));
    fs::remove_all(dir_ / "rw/2016");
  }
  // A data path that ends with a year and a month folder: a warning that
  // names the data path meant, and the import as called.
  fs::create_directories(dir_ / "rw/2016/06");
  RunResult deep = Pluvimport({"src", "rw/2016/06/"});
  EXPECT_EQ(deep.status, 0);
  EXPECT_EQ(AfterBanner(deep.output),
            kTitle +
                Lines({"Warnung: Der Daten-Pfad endet mit den Ordnern von Jahr und Monat, die Produkte kommen nach " +
                       Native("rw/2016/06/JJJJ/MM/") + "; gemeint ist wohl \"" + Native("rw/") + "\""}) +
                LinesOf(Summary(1, 0, 0, {}, 0)));
  fs::remove_all(dir_ / "rw/2016");
  // After "--" every argument is a source or the data path; a missing source is an error.
  RunResult dashes = Pluvimport({"--", "--fast", "rw/"});
  EXPECT_EQ(dashes.status, 1);
  EXPECT_NE(dashes.output.find("Fehler: --fast: Quelle nicht gefunden (No such file or directory)\r\n"),
            std::string::npos)
      << dashes.output;
}

}  // namespace
}  // namespace pluv
