// pluvimport fetching end to end: a mirror of the open-data server built
// from rwgen products and served by nginx on the loopback address (index
// pages of both forms, HTTPS with a certificate made here), and the faults
// that nginx does not make from a server of the tests' own.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "delivery.h"
#include "odim_gen.h"
#include "period_tools.h"
#include "web_servers.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;
using Answer = FaultServer::Answer;

const std::string kTitle = Lines({
    "Einlesen von RADOLAN RW Lieferungen (tar-Archive, gzip, bzip2, HDF5)",
    "Ablage als RW binär Dateien für die Zeitraum-Routinen  (Version: 12.2026.1)",
    " ",
});

const std::string kMayUnpublished = "Nicht veröffentlicht: 05.2016 hat Stunden, die der Server nicht bereithält";
const std::string kArchives = "climate_environment/CDC/grids_germany/hourly/radolan/historical/bin/";
const std::string kClimatology = "climate_environment/CDC/grids_germany/hourly/radolan/reproc/2017_002/bin/";
const std::string kRecent = "climate_environment/CDC/grids_germany/hourly/radolan/recent/bin/";
const std::string kFeed = "weather/radar/radolan/rw/";

// The product of an hour of 2016, different in every hour.
std::string Hour(int month, int day, int hour, int minute = 50) {
  return rwgen::Product(rwgen::Header(rwgen::Stamp(2016, month, day, hour, minute)), [=](int x, int y) {
    return static_cast<std::uint16_t>((x * 3 + y + hour * 101 + day * 7) % 300);
  });
}
std::string Name(int month, int day, int hour, int minute = 50) {
  return rwgen::ProductName(2016, month, day, hour, minute);
}

// Every file of the tree below `root`, by its path relative to `root`, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) { return TreeFiles(root.string()); }

// A summary row as pluvimport writes it, `width` characters before the count.
std::string Row(const std::string& label, std::size_t count, std::size_t width = 41) {
  std::size_t characters = 0;
  for (char c : label) characters += (c & 0xC0) != 0x80;
  char number[16];
  std::snprintf(number, sizeof number, "%7zu", count);
  return label + std::string(width - characters, ' ') + number;
}

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  std::string megabytes = text;
  std::replace(megabytes.begin(), megabytes.end(), '.', ',');
  return megabytes;
}

// The summary of a fetching run without errors.
std::string Summary(std::size_t written, std::size_t there, std::size_t files, std::uint64_t bytes,
                    std::size_t hdf5 = 0, std::size_t cropped = 0) {
  std::string text = Lines({" ", "Zusammenfassung:"});
  for (const std::string& row :
       {Row("  geschrieben:", written), Row("  schon vorhanden:", there), Row("  Konflikte (nicht überschrieben):", 0),
        Row("  Fehler:", 0), Row("  übergangen (keine RW-Produkte):", 0), Row("  aus HDF5 umgewandelt:", hdf5),
        Row("  Werte auf 4095 begrenzt:", 0), Row("  aus 1100x 900 zugeschnitten:", cropped),
        Row("  Produkte anderer Minuten als 50 und 45:", 0)}) {
    text += row + "\r\n";
  }
  return text + Row("  geholt:", files) + (files == 1 ? " Datei, " : " Dateien, ") + Megabytes(bytes) + "\r\n";
}

// `summary` with errors: each reason and its count.
std::string WithErrors(std::string summary, const std::vector<std::pair<std::string, std::size_t>>& errors) {
  std::size_t all = 0;
  std::string rows;
  for (const auto& [reason, count] : errors) {
    all += count;
    rows += "\r\n" + Row("    " + reason + ":", count);
  }
  return summary.replace(summary.find(Row("  Fehler:", 0)), Row("  Fehler:", 0).size(), Row("  Fehler:", all) + rows);
}

// The index page of a folder in nginx's form, each name with its size.
std::string NginxPage(const std::vector<std::pair<std::string, std::uint64_t>>& files) {
  std::string page = "<html>\r\n<head><title>Index of /</title></head>\r\n<body>\r\n<h1>Index of /</h1><hr><pre>"
                     "<a href=\"../\">../</a>\r\n";
  for (const auto& [name, size] : files) {
    page += "<a href=\"" + name + "\">" + name + "</a>    01-Jun-2016 10:15    " + std::to_string(size) + "\r\n";
  }
  return page + "</pre><hr></body>\r\n</html>\r\n";
}

// The index page of a folder in Apache's table form.
std::string ApachePage(const std::vector<std::string>& names) {
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html><head><title>Index</title></head><body>\n"
      "<table><tr><th><a href=\"?C=N;O=D\">Name</a></th><th><a href=\"?C=M;O=A\">Last modified</a></th>"
      "<th><a href=\"?C=S;O=A\">Size</a></th></tr>\n"
      "<tr><td><a href=\"/climate_environment/\">Parent Directory</a></td><td>&nbsp;</td><td>-</td></tr>\n";
  for (const std::string& name : names) {
    page += "<tr><td><a href=\"" + name + "\">" + name +
            "</a></td><td align=\"right\">2016-06-01 10:15  </td><td align=\"right\">120K</td></tr>\n";
  }
  return page + "</table></body></html>\n";
}

class Fetch : public PeriodToolTest {
 protected:
  void SetUp() override {
    const std::string why = Nginx::WhyNot();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(dir_ / path).parent_path());
    rwgen::WriteFile(dir_ / path, bytes);
  }
  // Runs pluvimport with `args`; paths that are no addresses and no
  // options are written with the separator of the program under test.
  RunResult Pluvimport(std::vector<std::string> args) {
    for (std::string& arg : args) {
      if (!arg.starts_with("http") && !arg.starts_with("-")) arg = Native(arg);
    }
    RunOptions options;
    options.args = std::move(args);
    return Run("pluvimport", "", options);
  }
  std::uint64_t SizeOf(const std::string& path) { return fs::file_size(dir_ / path); }

  // The operational series for 31 May and 1 June 2016 as the server holds
  // it: May in its month archive; 1 June hours 0 to 3 in the recent folder
  // (listed in Apache's form), hours 4 to 6 in the feed only (bzip2, plain
  // with other minutes beside it, HDF5); the other hours of 1 June nowhere.
  void PutOperationalMirror() {
    std::vector<rwgen::TarMember> may;
    for (int hour = 0; hour < 6; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
    Put("mirror/" + kArchives + "2016/RW201605.tar.gz", rwgen::Gzip(rwgen::Tar(may)));
    Put("mirror/" + kArchives + "2016/BESCHREIBUNG.pdf", "%PDF-1.4");
    std::vector<std::string> recent;
    for (int hour = 0; hour < 4; ++hour) {
      recent.push_back(Name(6, 1, hour) + ".gz");
      Put("mirror/" + kRecent + recent.back(), rwgen::Gzip(Hour(6, 1, hour)));
    }
    Put("mirror/" + kRecent + "index.html", ApachePage(recent));
    Put("mirror/" + kFeed + Name(6, 1, 4) + ".bz2", rwgen::Bzip2(Hour(6, 1, 4)));
    Put("mirror/" + kFeed + Name(6, 1, 4, 40) + ".bz2", rwgen::Bzip2(Hour(6, 1, 4, 40)));
    Put("mirror/" + kFeed + Name(6, 1, 5), Hour(6, 1, 5));
    Put("mirror/" + kFeed + Name(6, 1, 5, 0), Hour(6, 1, 5, 0));
    rwgen::OdimContent odim;
    odim.enddate = "20160601";
    odim.endtime = "065000";
    odim.cells = [](int, int) -> std::uint16_t { return 7; };
    Put("mirror/" + kFeed + Name(6, 1, 6) + ".hdf5", rwgen::OdimFile(odim));
    Put("mirror/" + kFeed + "raa01-rw_10000-latest-dwd---bin", Hour(6, 1, 6));
  }
  // The files of the mirror that the period needs, in the order of their hours.
  std::vector<std::string> OperationalFiles() {
    return {kArchives + "2016/RW201605.tar.gz",
            kRecent + Name(6, 1, 0) + ".gz",
            kRecent + Name(6, 1, 1) + ".gz",
            kRecent + Name(6, 1, 2) + ".gz",
            kRecent + Name(6, 1, 3) + ".gz",
            kFeed + Name(6, 1, 4) + ".bz2",
            kFeed + Name(6, 1, 5),
            kFeed + Name(6, 1, 6) + ".hdf5"};
  }
  // The tree that importing `files` of the mirror from the disk gives, in rw-disk/.
  std::map<std::string, std::string> ImportedFromDisk(const std::vector<std::string>& files) {
    std::vector<std::string> args;
    for (const std::string& file : files) args.push_back("mirror/" + file);
    args.push_back("rw-disk/");
    fs::create_directories(dir_ / "rw-disk");
    const RunResult run = Pluvimport(args);
    EXPECT_EQ(run.status, 0) << run.output;
    return Files(dir_ / "rw-disk");
  }
};

TEST_F(Fetch, APeriodOfTheOperationalSeriesOnlyOnce) {
  PutOperationalMirror();
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");
  const std::vector<std::string> period = {"--von", "2016-05-31", "--bis", "2016-06-01", "--server", nginx.Url(), "rw/"};

  RunResult run = Pluvimport(period);
  std::string fetched;
  std::uint64_t bytes = 0;
  for (const std::string& file : OperationalFiles()) {
    fetched += "geholt: " + nginx.Url() + file + " (" + Megabytes(SizeOf("mirror/" + file)) + ")\r\n";
    // May's archive holds hours 0 to 5 of the 31st only.
    if (file.ends_with(".tar.gz")) fetched += kMayUnpublished + "\r\n";
    bytes += SizeOf("mirror/" + file);
  }
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Nicht veröffentlicht: 06.2016 hat Stunden, die der Server nicht bereithält"}) + fetched +
                Summary(13, 0, 8, bytes, 1));
  EXPECT_EQ(run.status, 0);
  // The same tree as the same files imported from the disk.
  const std::map<std::string, std::string> tree = Files(dir_ / "rw");
  EXPECT_EQ(tree.size(), 13u);
  EXPECT_TRUE(tree == ImportedFromDisk(OperationalFiles()));
  if (TargetIsWindows()) {
    // pluvimport.exe under Wine fetched the tree that this machine's
    // pluvimport lays from the same files.
    RunOptions native;
    native.native = true;
    for (const std::string& file : OperationalFiles()) native.args.push_back("mirror/" + file);
    native.args.push_back("rw-linux/");
    fs::create_directories(dir_ / "rw-linux");
    EXPECT_EQ(RunProgram("pluvimport", dir_.path(), "", native).status, 0);
    EXPECT_TRUE(tree == Files(dir_ / "rw-linux"));
  }

  // The same command again: the folders are listed, no file is fetched (the
  // archive's note says it holds none of the hours missing; the server
  // answers that its copy is the one noted), nothing is written.
  const std::size_t requests = nginx.Requests().size();
  run = Pluvimport(period);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Nicht veröffentlicht: 06.2016 hat Stunden, die der Server nicht bereithält", kMayUnpublished}) +
                Summary(0, 0, 0, 0));
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> all = nginx.Answered();
  const std::vector<std::string> again(all.begin() + static_cast<std::ptrdiff_t>(requests), all.end());
  EXPECT_FALSE(again.empty());
  for (const std::string& request : again) {
    EXPECT_TRUE(request.ends_with("/ 200") || request == "/" + kArchives + "2016/RW201605.tar.gz 304") << request;
  }
  EXPECT_TRUE(Files(dir_ / "rw") == tree);

  // Replaced by another copy of the same size in the same minute: the
  // listing cannot tell, the server's ETag does.
  const fs::path noted = dir_ / ("mirror/" + kArchives + "2016/RW201605.tar.gz");
  const auto date = fs::last_write_time(noted);
  const auto minute = std::chrono::floor<std::chrono::minutes>(date);
  std::vector<rwgen::TarMember> replaced;
  for (int hour : {0, 1, 2, 3, 6}) replaced.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  std::string copy = rwgen::Gzip(rwgen::Tar(replaced));
  ASSERT_LE(copy.size(), fs::file_size(noted));
  copy += std::string(fs::file_size(noted) - copy.size(), '\0');  // padded as a tape would be
  Put("mirror/" + kArchives + "2016/RW201605.tar.gz", copy);
  fs::last_write_time(noted, minute + (date - minute < std::chrono::seconds(30) ? std::chrono::seconds(40)
                                                                                 : std::chrono::seconds(10)));
  run = Pluvimport(period);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(File("rw/2016/05/" + Name(5, 31, 6)), Hour(5, 31, 6));
  fs::remove(dir_ / ("rw/2016/05/" + Name(5, 31, 6)));

  // The archive changed on the server: fetched again, its new hour laid.
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 7; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  Put("mirror/" + kArchives + "2016/RW201605.tar.gz", rwgen::Gzip(rwgen::Tar(may)));
  run = Pluvimport(period);
  const std::string archive = kArchives + "2016/RW201605.tar.gz";
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Nicht veröffentlicht: 06.2016 hat Stunden, die der Server nicht bereithält",
                            "geholt: " + nginx.Url() + archive + " (" + Megabytes(SizeOf("mirror/" + archive)) + ")",
                            kMayUnpublished}) +
                Summary(1, 6, 1, SizeOf("mirror/" + archive)));
  EXPECT_EQ(File("rw/2016/05/" + Name(5, 31, 6)), Hour(5, 31, 6));

  // An hour of the archive lost from the tree: the archive, where it lies,
  // is fetched once more, and the hour comes back.
  fs::remove(dir_ / ("rw/2016/05/" + Name(5, 31, 2)));
  run = Pluvimport(period);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Nicht veröffentlicht: 06.2016 hat Stunden, die der Server nicht bereithält",
                            "geholt: " + nginx.Url() + archive + " (" + Megabytes(SizeOf("mirror/" + archive)) + ")",
                            kMayUnpublished}) +
                Summary(1, 6, 1, SizeOf("mirror/" + archive)));
  EXPECT_EQ(File("rw/2016/05/" + Name(5, 31, 2)), Hour(5, 31, 2));
}

TEST_F(Fetch, APeriodOfTheClimatology) {
  std::vector<rwgen::TarMember> june;
  for (int hour = 0; hour < 3; ++hour) {
    june.push_back(rwgen::File(rwgen::ClimatologyName(2016, 6, 1, hour, 50),
                               rwgen::ClimatologyProduct(rwgen::ClimatologyHeader(rwgen::Stamp(2016, 6, 1, hour, 50)),
                                                         [hour](int x, int y) {
                                                           return static_cast<std::uint16_t>((x + y + hour) % 900);
                                                         })));
  }
  const std::string archive = kClimatology + "2016/RW2017.002_201606.tar.gz";
  Put("mirror/" + archive, rwgen::Gzip(rwgen::Tar(june)));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");

  const RunResult run = Pluvimport({"--reihe", "klima", "--von", "2016-06-01", "--bis", "2016-06-01", "--server",
                                    nginx.Url(), "--verbindungen", "1", "rw/"});
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"geholt: " + nginx.Url() + archive + " (" + Megabytes(SizeOf("mirror/" + archive)) + ")",
                            "Nicht veröffentlicht: 06.2016 hat Stunden, die der Server nicht bereithält"}) +
                Summary(3, 0, 1, SizeOf("mirror/" + archive), 0, 3));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Files(dir_ / "rw") == ImportedFromDisk({archive}));
}

// An archive whose reading ended early is not noted: the next run fetches
// it again, and once it is mended on the server, the rest of it comes.
// Damage that still decodes lays nothing: the products wait for the
// checksum at the member's end.
TEST_F(Fetch, AnArchiveReadOnlyInPartIsFetchedAgain) {
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 4; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  const std::string whole = rwgen::Gzip(rwgen::Tar(may), 0);  // stored: its bytes are the products'
  const std::string archive = kArchives + "2016/RW201605.tar.gz";
  // A byte of the second product flipped, of the same size and date as
  // when mended: the listing cannot tell the two apart, only the missing
  // note can.
  std::string damaged = whole;
  const std::size_t flipped = whole.find(Hour(5, 31, 1).substr(800'000, 64)) + 10;
  damaged[flipped] = static_cast<char>(~damaged[flipped]);
  Put("mirror/" + archive, damaged);
  const auto date = fs::last_write_time(dir_ / ("mirror/" + archive));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");
  const std::vector<std::string> period = {"--von", "2016-05-31", "--bis", "2016-05-31", "--server", nginx.Url(), "rw/"};

  RunResult run = Pluvimport(period);
  EXPECT_NE(run.output.find("Fehler: " + nginx.Url() + archive + ": Komprimierung beschädigt (gzip: Prüfsumme falsch)\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(Row("  verworfen (Komprimierung beschädigt):", 4) + "\r\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Files(dir_ / "rw").empty());
  Put("mirror/" + archive, whole);
  fs::last_write_time(dir_ / ("mirror/" + archive), date);
  run = Pluvimport(period);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Files(dir_ / "rw").size(), 4u);
  const std::vector<std::string> requests = nginx.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/" + archive), 2);
}

// A fetched archive of two gzip members, the second damaged: the products
// of the first, whose checksum held, are named, laid compressed here; none
// of the second.
TEST_F(Fetch, OnlyTheVerifiedMembersOfAFetchedArchiveAreNamed) {
  FaultServer server;
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 3; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  const std::string tar = rwgen::Tar(may);
  const std::size_t cut = 2 * (512 + (Hour(5, 31, 0).size() + 511) / 512 * 512);
  std::string second = rwgen::Gzip(tar.substr(cut), 0);
  const std::size_t flipped = second.find(Hour(5, 31, 2).substr(800'000, 64)) + 10;
  second[flipped] = static_cast<char>(~second[flipped]);
  Answer archive;
  archive.body = rwgen::Gzip(tar.substr(0, cut), 0) + second;
  server.Serve("/RW201605.tar.gz", archive);
  fs::create_directories(dir_ / "rw");
  const RunResult run = Pluvimport({"--gzip", server.Url("/RW201605.tar.gz"), "rw/"});
  std::string summary = WithErrors(Summary(2, 0, 1, archive.body.size()), {{"Komprimierung beschädigt", 1}});
  summary.insert(summary.find(Row("  schon vorhanden:", 0)), Row("    davon mit gzip komprimiert:", 2) + "\r\n");
  summary.insert(summary.find("  geholt:"), Row("  verworfen (Komprimierung beschädigt):", 1) + "\r\n");
  EXPECT_EQ(AfterBanner(run.output),
            kTitle +
                Lines({"Fehler: " + server.Url("/RW201605.tar.gz") + ": Komprimierung beschädigt (gzip: Prüfsumme falsch)",
                       "geholt: " + server.Url("/RW201605.tar.gz") + " (" + Megabytes(archive.body.size()) + ")"}) +
                summary);
  EXPECT_EQ(run.status, 1);
  std::map<std::string, std::string> tree;
  for (const auto& [path, bytes] : Files(dir_ / "rw")) tree[path] = rwgen::Gunzip(bytes);
  EXPECT_TRUE(tree == (std::map<std::string, std::string>{{"2016/05/" + Name(5, 31, 0) + ".gz", Hour(5, 31, 0)},
                                                          {"2016/05/" + Name(5, 31, 1) + ".gz", Hour(5, 31, 1)}}));
}

TEST_F(Fetch, AddressesOfFilesAndFolders) {
  Put("mirror/lieferung/" + Name(6, 1, 0) + ".gz", rwgen::Gzip(Hour(6, 1, 0)));
  Put("mirror/lieferung/" + Name(6, 1, 1), Hour(6, 1, 1));
  Put("mirror/lieferung/liesmich.txt", "Stündliche Produkte\n");
  Put("mirror/fehler.html", "<html><body>Wartungsarbeiten</body></html>");
  Put("mirror/keine-liste/index.html", "Nur Text");
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");

  const RunResult run = Pluvimport({nginx.Url() + "lieferung/", nginx.Url() + "fehler.html",
                                    nginx.Url() + "fehlt.tar", nginx.Url() + "keine-liste/", "rw/"});
  const auto fetched = [&](const std::string& file) {
    return "geholt: " + nginx.Url() + file + " (" + Megabytes(SizeOf("mirror/" + file)) + ")";
  };
  std::string summary = Summary(2, 0, 4, SizeOf("mirror/lieferung/" + Name(6, 1, 0) + ".gz") +
                                            SizeOf("mirror/lieferung/" + Name(6, 1, 1)) +
                                            SizeOf("mirror/lieferung/liesmich.txt") + SizeOf("mirror/fehler.html"));
  summary.replace(summary.find(Row("  Fehler:", 0)), Row("  Fehler:", 0).size(),
                  Row("  Fehler:", 3) + "\r\n" + Row("    kein RW-Produkt:", 1) + "\r\n" +
                      Row("    Abruf fehlgeschlagen:", 2));
  summary.replace(summary.find(Row("  übergangen (keine RW-Produkte):", 0)),
                  Row("  übergangen (keine RW-Produkte):", 0).size(), Row("  übergangen (keine RW-Produkte):", 1));
  EXPECT_EQ(AfterBanner(run.output),
            kTitle +
                Lines({fetched("lieferung/liesmich.txt"), fetched("lieferung/" + Name(6, 1, 0) + ".gz"),
                       fetched("lieferung/" + Name(6, 1, 1)),
                       "Fehler: " + nginx.Url() + "fehler.html: kein RW-Produkt (HTML-Seite)", fetched("fehler.html"),
                       "Fehler: " + nginx.Url() + "fehlt.tar: Abruf fehlgeschlagen (HTTP 404)",
                       "Fehler: " + nginx.Url() + "keine-liste/: Abruf fehlgeschlagen (keine Verzeichnisseite)"}) +
                summary);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Files(dir_ / "rw").size(), 2u);
}

TEST_F(Fetch, TheDialogueTakesAddresses) {
  Put("mirror/" + Name(6, 1, 0) + ".bz2", rwgen::Bzip2(Hour(6, 1, 0)));
  Put("src/" + Name(6, 1, 1), Hour(6, 1, 1));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");
  const std::string address = nginx.Url() + Name(6, 1, 0) + ".bz2";
  const RunResult run =
      RunProgram("pluvimport", dir_.path(), address + "\n" + Native("src/") + "\n\n" + Native("rw/") + "\nj\n");
  const std::string prompt = "Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): ";
  std::string summary = Summary(2, 0, 1, SizeOf("mirror/" + Name(6, 1, 0) + ".bz2"));
  summary.insert(summary.find(Row("  schon vorhanden:", 0)), Row("    davon mit gzip komprimiert:", 2) + "\r\n");
  EXPECT_EQ(AfterBanner(run.output), kTitle + prompt + prompt + prompt +
                                         "Daten-Pfad für RW-Dateien (d:\\rw-format\\): "
                                         "RW-Dateien komprimiert ablegen (j/n):  \r\n" +
                                         Lines({"geholt: " + address + " (0,0 MB)"}) + summary);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(rwgen::Gunzip(File("rw/2016/06/" + Name(6, 1, 0) + ".gz")), Hour(6, 1, 0));
  EXPECT_EQ(rwgen::Gunzip(File("rw/2016/06/" + Name(6, 1, 1) + ".gz")), Hour(6, 1, 1));
}

TEST_F(Fetch, CertificatesAreChecked) {
  if (TargetIsWindows()) GTEST_SKIP() << "Windows checks certificates itself (Schannel); Wine's does not";
  const std::string why = MakeCertificate(dir_ / "cert.pem", dir_ / "key.pem", "localhost");
  if (!why.empty()) GTEST_SKIP() << why;
  Put("mirror/" + Name(6, 1, 0), Hour(6, 1, 0));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror", dir_ / "cert.pem", dir_ / "key.pem");
  fs::create_directories(dir_ / "rw");

  // Not trusted by the system; trusted with --ca-datei, but for its name only.
  RunResult run = Pluvimport({nginx.HttpsUrl() + Name(6, 1, 0), "rw/"});
  EXPECT_NE(run.output.find("Fehler: " + nginx.HttpsUrl() + Name(6, 1, 0) +
                            ": Abruf fehlgeschlagen (Zertifikat des Servers nicht anerkannt)\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.status, 1);
  run = Pluvimport({"--ca-datei", "cert.pem", nginx.HttpsUrl("127.0.0.1") + Name(6, 1, 0), "rw/"});
  EXPECT_NE(run.output.find("(Zertifikat des Servers nicht anerkannt)\r\n"), std::string::npos) << run.output;
  EXPECT_TRUE(Files(dir_ / "rw").empty());
  run = Pluvimport({"--ca-datei", "cert.pem", nginx.HttpsUrl() + Name(6, 1, 0), "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(File("rw/2016/06/" + Name(6, 1, 0)), Hour(6, 1, 0));
}

// A certificate file is read by the program itself: a name of any
// characters opens, on Windows too, whatever the console's code page.
TEST_F(Fetch, ACertificateFileOfAnyName) {
  const std::string why = MakeCertificate(dir_ / "zertifikat-ä.pem", dir_ / "key.pem", "localhost");
  if (!why.empty()) GTEST_SKIP() << why;
  Put("mirror/" + Name(6, 1, 0), Hour(6, 1, 0));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror", dir_ / "zertifikat-ä.pem", dir_ / "key.pem");
  fs::create_directories(dir_ / "rw");
  RunResult run = Pluvimport({"--ca-datei", "zertifikat-ä.pem", nginx.HttpsUrl() + Name(6, 1, 0), "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(File("rw/2016/06/" + Name(6, 1, 0)), Hour(6, 1, 0));
  run = Pluvimport({"--ca-datei", "fehlt-ä.pem", nginx.HttpsUrl() + Name(6, 1, 0), "rw/"});
  EXPECT_NE(run.output.find("Fehler: " + nginx.HttpsUrl() + Name(6, 1, 0) +
                            ": Abruf fehlgeschlagen (Zertifikatsdatei nicht lesbar)\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.status, 1);
}

TEST_F(Fetch, FaultsOfTheServer) {
  FaultServer server;
  // A month's archive whose connection breaks twice, from a server that
  // is busy first.
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 8; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  Answer archive;
  archive.body = rwgen::Gzip(rwgen::Tar(may));
  archive.cut_after = archive.body.size() / 3;
  archive.cuts = 2;
  archive.failures = 1;
  archive.retry_after = "1";
  server.Serve("/RW201605.tar.gz", archive);
  // An HTML page where a product was expected, with status 200.
  Answer page;
  page.body = "<!DOCTYPE html><html><body>Bitte melden Sie sich an</body></html>";
  page.content_type = "text/html";
  server.Serve("/" + Name(6, 1, 0), page);
  // Through a proxy: the server answers for any host.
  Answer product;
  product.body = Hour(6, 1, 1);
  server.Serve("/" + Name(6, 1, 1), product);
  fs::create_directories(dir_ / "rw");

  RunResult run = Pluvimport({server.Url("/RW201605.tar.gz"), server.Url("/" + Name(6, 1, 0)), "rw/"});
  EXPECT_NE(run.output.find("geholt: " + server.Url("/RW201605.tar.gz")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Fehler: " + server.Url("/" + Name(6, 1, 0)) + ": kein RW-Produkt (HTML-Seite)\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(server.Requests("/RW201605.tar.gz"), 4);
  std::map<std::string, std::string> expected;
  for (int hour = 0; hour < 8; ++hour) expected["2016/05/" + Name(5, 31, hour)] = Hour(5, 31, hour);
  EXPECT_TRUE(Files(dir_ / "rw") == expected);

  run = Pluvimport({"--proxy", server.Url(""), "http://archiv.invalid/" + Name(6, 1, 1), "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(File("rw/2016/06/" + Name(6, 1, 1)), Hour(6, 1, 1));
}

// The README's pluvimport commands, each line that begins with
// "pluvimport " in its shell blocks, split into words as the shell would
// (double quotes kept together, a comment cut off).
std::vector<std::vector<std::string>> ReadmeCommands() {
  const std::string readme = ReadWholeFile(std::string(PLUV_SOURCE_DIR) + "/README.md");
  std::vector<std::vector<std::string>> commands;
  bool in_shell = false;
  std::size_t start = 0;
  while (start < readme.size()) {
    std::size_t end = readme.find('\n', start);
    if (end == std::string::npos) end = readme.size();
    const std::string line = readme.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("```")) {
      in_shell = line == "```sh";
      continue;
    }
    if (!in_shell || !line.starts_with("pluvimport")) continue;
    std::vector<std::string> words(1);
    bool quoted = false;
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '#' && !quoted && words.back().empty()) {
        break;
      } else if (c == ' ' && !quoted) {
        if (!words.back().empty()) words.emplace_back();
      } else {
        words.back() += c;
      }
    }
    if (words.back().empty()) words.pop_back();
    commands.push_back(words);
  }
  return commands;
}

// The README's commands, as a user copies them, are understood and end: no
// complaint about the call, no usage. The server is the mirror on the
// loopback address, the paths lie in the test's folder, and today is a
// day of 2024.
TEST_F(Fetch, TheReadmesCommandsAreUnderstood) {
  PutOperationalMirror();
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  const std::vector<std::vector<std::string>> commands = ReadmeCommands();
  EXPECT_GE(commands.size(), 6u);
  for (const std::vector<std::string>& words : commands) {
    std::string call;
    std::vector<std::string> args;
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string arg = words[i];
      call += " " + arg;
      if (arg == "$(date -u +%F)") arg = "2024-03-01";
      if (arg.starts_with("/archiv/")) {
        arg = arg.substr(std::string("/archiv/").size());
        fs::create_directories(dir_ / arg);
      }
      args.push_back(arg);
    }
    if (std::find(args.begin(), args.end(), "--von") != args.end()) {
      args.insert(args.begin(), {"--server", nginx.Url()});
    }
    const RunResult run = Pluvimport(args);
    EXPECT_NE(run.status, 2) << "pluvimport" << call << "\n" << run.errors;
    EXPECT_EQ(run.errors, "") << "pluvimport" << call;
  }
}

TEST_F(Fetch, CommandLineOfAPeriod) {
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  };
  const std::vector<Case> cases = {
      {{"--von", "2016-06-01", "rw/"}, "--von und --bis nur zusammen"},
      {{"--von", "2016-06-31", "--bis", "2016-07-01", "rw/"}, "--von braucht einen Tag als JJJJ-MM-TT: \"2016-06-31\""},
      {{"--von", "2016-06-02", "--bis", "2016-06-01", "rw/"}, "--bis liegt vor --von"},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "--reihe", "radar", "rw/"},
       "--reihe ist betrieb oder klima: \"radar\""},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "--verbindungen", "9", "rw/"},
       "--verbindungen braucht eine Zahl von 1 bis 8"},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "quelle/", "rw/"}, "mit --von und --bis nur der Daten-Pfad"},
      {{"--von", "2016-06-01", "--bis", "2016-06-01", "--server", "ftp://x/", "rw/"},
       "--server braucht eine Adresse mit http:// oder https://"},
      {{"--reihe", "klima", "q", "rw/"}, "--reihe und --server nur mit --von und --bis"},
      {{"q", "rw/", "--proxy"}, "--proxy braucht einen Wert"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.args = c.args;
    const RunResult run = RunProgram("pluvimport", dir_.path(), "", options);
    EXPECT_EQ(run.status, 2) << c.complaint;
    EXPECT_TRUE(run.errors.starts_with("pluvimport: " + c.complaint)) << run.errors;
  }
}

// A server without the series' folders (a mistyped --server, a moved
// layout) is a failure, not a period without products; so is one that
// lacks the hourly folders a period needs.
TEST_F(Fetch, AServerWithoutTheSeriesFails) {
  FaultServer server;  // every folder 404
  fs::create_directories(dir_ / "rw");
  RunResult run = Pluvimport({"--von", "2026-12-01", "--bis", "2026-12-01", "--server", server.Url("/"), "rw/"});
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Fehler: " + server.Url("/") + kArchives + ": Abruf fehlgeschlagen (HTTP 404)"}) +
                WithErrors(Summary(0, 0, 0, 0), {{"Abruf fehlgeschlagen", 1}}));
  EXPECT_EQ(run.status, 1);
  run = Pluvimport({"--reihe", "klima", "--von", "2016-06-01", "--bis", "2016-06-01", "--server", server.Url("/"),
                    "rw/"});
  EXPECT_NE(run.output.find("Fehler: " + server.Url("/") + kClimatology + ": Abruf fehlgeschlagen (HTTP 404)\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.status, 1);

  // The series is there, its year not yet, nor the recent folder.
  Put("mirror/" + kArchives + "2016/RW201605.tar.gz", rwgen::Gzip(rwgen::Tar({})));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  run = Pluvimport({"--von", "2026-12-01", "--bis", "2026-12-01", "--server", nginx.Url(), "rw/"});
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Fehler: " + nginx.Url() + kRecent + ": Abruf fehlgeschlagen (HTTP 404)"}) +
                WithErrors(Summary(0, 0, 0, 0), {{"Abruf fehlgeschlagen", 1}}));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Files(dir_ / "rw").empty());
}

// A month's archive that holds fewer hours of the period than asked (here
// a "June" archive that holds July) is named; its note keeps which hours it
// held, so that it is not fetched every day for what it does not have.
TEST_F(Fetch, AnArchiveShortOfItsMonthIsNamed) {
  std::vector<rwgen::TarMember> july;
  for (int hour = 0; hour < 3; ++hour) july.push_back(rwgen::File(Name(7, 1, hour), Hour(7, 1, hour)));
  const std::string archive = kArchives + "2016/RW201606.tar.gz";
  Put("mirror/" + archive, rwgen::Gzip(rwgen::Tar(july)));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  const std::vector<std::string> period = {"--von", "2016-06-30", "--bis", "2016-06-30", "--server", nginx.Url(),
                                           "rw/"};
  const std::string june = "Nicht veröffentlicht: 06.2016 hat Stunden, die der Server nicht bereithält";
  const std::string fetched = "geholt: " + nginx.Url() + archive + " (" + Megabytes(SizeOf("mirror/" + archive)) + ")";

  RunResult run = Pluvimport(period);
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"Daten-Pfad angelegt: " + Native("rw/"), fetched, june}) +
                Summary(3, 0, 1, SizeOf("mirror/" + archive)));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Files(dir_ / "rw").size(), 3u);  // the whole archive is laid
  run = Pluvimport(period);
  EXPECT_EQ(AfterBanner(run.output), kTitle + Lines({june}) + Summary(0, 0, 0, 0));
  const std::vector<std::string> requests = nginx.Answered();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/" + archive + " 200"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/" + archive + " 304"), 1);
}

// A data path holds one series: a period of the other is refused before
// anything is asked of the server.
TEST_F(Fetch, APeriodOfTheOtherSeriesIsRefused) {
  Put("rw/2016/06/" + Name(6, 1, 0), Hour(6, 1, 0));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  const RunResult run = Pluvimport({"--reihe", "klima", "--von", "2016-06-01", "--bis", "2016-06-01", "--server",
                                    nginx.Url(), "rw/"});
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({"EInOutError: Daten-Pfad der Reihe betrieb, nicht für die Reihe klima - " + Native("rw/")}));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(nginx.Requests().empty());
  EXPECT_EQ(Files(dir_ / "rw").size(), 1u);
}

// A file that goes on without end is not read for ever: past the size its
// listing gave it fails at once; an hourly product's name promises a small
// file; once the import is done with a file, its transfer ends.
TEST_F(Fetch, BodiesWithoutEndAreNotReadForEver) {
  FaultServer server;
  Answer product;
  product.body = Hour(6, 1, 0);
  product.no_length = true;
  product.endless = true;
  server.Serve("/" + Name(6, 1, 0), product);
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 2; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  Answer archive;
  archive.body = rwgen::Tar(may);
  archive.no_length = true;
  archive.endless = true;
  server.Serve("/lieferung/RW201605.tar", archive);
  Answer listing;
  listing.body = NginxPage({{"RW201605.tar", archive.body.size()}});
  listing.content_type = "text/html";
  server.Serve("/lieferung/", listing);
  Answer moved;
  moved.redirect = server.Url("/gross.html");
  server.Serve("/weiter", moved);
  Answer page;
  page.body = "<!DOCTYPE html><html><body>";
  page.content_type = "text/html";
  page.no_length = true;
  page.endless = true;
  server.Serve("/gross.html", page);
  fs::create_directories(dir_ / "rw");

  const auto start = std::chrono::steady_clock::now();
  const RunResult run =
      Pluvimport({server.Url("/" + Name(6, 1, 0)), server.Url("/lieferung/"), server.Url("/weiter"), "rw/"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(AfterBanner(run.output),
            kTitle +
                Lines({"Fehler: " + server.Url("/" + Name(6, 1, 0)) +
                           ": größer als ein Produkt sein kann (mehr als 1984096 Bytes)",
                       "Fehler: " + server.Url("/lieferung/RW201605.tar") +
                           ": Abruf fehlgeschlagen (Größe anders als im Verzeichnis angegeben)",
                       "Fehler: " + server.Url("/weiter") + ": kein RW-Produkt (unbekanntes Format)"}) +
                WithErrors(Summary(2, 0, 0, 0), {{"größer als ein Produkt sein kann", 1},
                                                 {"Abruf fehlgeschlagen", 1},
                                                 {"kein RW-Produkt", 1}}));
  EXPECT_EQ(run.status, 1);
  // The bytes sent: what the import read, and what was in flight when it ended.
  for (const std::string& path : {"/" + Name(6, 1, 0), std::string("/lieferung/RW201605.tar"), std::string("/gross.html")}) {
    EXPECT_LT(server.BodyBytesSent(path), std::uint64_t{64} << 20) << path;
  }
}

// The listing of a folder may be as large as the bound of listings and
// hold hundreds of thousands of names: the run keeps what the period needs,
// within the memory the import promises.
TEST_F(Fetch, ALargeListingStaysWithinMemory) {
  if (TargetIsWindows()) GTEST_SKIP() << "the peak memory of a program under Wine is Wine's";
  // The pages are written line by line and served by nginx from the disk:
  // a run's peak memory counts its parent's until it starts.
  const auto write_page = [&](const std::string& path, const std::function<bool(std::ofstream&)>& line) {
    fs::create_directories(fs::path(dir_ / path).parent_path());
    std::ofstream page(dir_ / path, std::ios::binary);
    page << "<html><body><pre>\n";
    while (line(page) && page.tellp() < (31 << 20)) {
    }
    page << "</pre></body></html>\n";
  };
  // Every minute of a year and more of hours, in the shortest form of a link.
  auto minute = std::chrono::sys_days{std::chrono::year{2016} / 1 / 1} + std::chrono::minutes{0};
  write_page("mirror/" + kRecent + "index.html", [&](std::ofstream& page) {
    const auto day = std::chrono::floor<std::chrono::days>(minute);
    const std::chrono::year_month_day ymd{day};
    const auto time = std::chrono::hh_mm_ss{minute - day};
    page << "<a href=\""
         << rwgen::ProductName(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                               int(time.hours().count()), int(time.minutes().count()))
         << "\">x</a>\n";
    minute += std::chrono::minutes{1};
    return true;
  });
  for (int hour = 0; hour < 24; ++hour) Put("mirror/" + kRecent + Name(1, 1, hour), Hour(1, 1, hour));
  fs::create_directories(dir_ / ("mirror/" + kArchives + "2015"));
  // A folder of nearly two million tiny links.
  int link = 0;
  write_page("mirror/viele/index.html", [&](std::ofstream& page) {
    page << "<a href=\"" << link++ << "\"></a>\n";
    return true;
  });
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");

  // Under AddressSanitizer a program takes memory of its own.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kMaxKib = 1024 * 1024;
#else
  constexpr long kMaxKib = 128 * 1024;
#endif
  RunResult run = Pluvimport({"--von", "2016-01-01", "--bis", "2016-01-01", "--server", nginx.Url(), "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Files(dir_ / "rw").size(), 24u);
  EXPECT_LT(run.max_rss_kib, kMaxKib);
  run = Pluvimport({nginx.Url() + "viele/", "rw/"});
  EXPECT_NE(run.output.find("Fehler: " + nginx.Url() + "viele/: Abruf fehlgeschlagen (mehr als 200000 Einträge)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.max_rss_kib, kMaxKib);
}

// A password in an address is never shown: not in the lines, nor in the notes.
TEST_F(Fetch, PasswordsAreNeverShown) {
  PutOperationalMirror();
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");
  const std::string server = "http://nutzer:geheim@" + nginx.Url().substr(7);
  RunResult run = Pluvimport({"--von", "2016-05-31", "--bis", "2016-05-31", "--server", server, "rw/"});
  EXPECT_EQ(run.output.find("geheim"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("geholt: http://nutzer:***@" + nginx.Url().substr(7) + kArchives), std::string::npos)
      << run.output;
  run = Pluvimport({"http://nutzer:geheim@127.0.0.1:1/" + Name(6, 1, 0), "rw/"});
  EXPECT_EQ(run.output.find("geheim"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Fehler: http://nutzer:***@127.0.0.1:1/"), std::string::npos) << run.output;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "rw")) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(File(fs::relative(entry.path(), dir_.path()).string()).find("geheim"), std::string::npos);
    }
  }
}

// A server on which three files in a row fail for a reason that may pass
// is given up for the run: each of its files left is named once, without
// being asked for; other servers go on.
TEST_F(Fetch, AServerThatStaysBusyIsGivenUp) {
  FaultServer busy, other;
  Answer failing;
  failing.body = Hour(6, 1, 0);
  failing.failures = 1000;
  failing.retry_after = "0";
  const auto path = [](int hour) { return std::string("/").append(Name(6, 1, hour)); };
  std::vector<std::string> args = {"--verbindungen", "1"};
  for (int hour = 0; hour < 5; ++hour) {
    busy.Serve(path(hour), failing);
    args.push_back(busy.Url(path(hour)));
  }
  Answer product;
  product.body = Hour(6, 1, 5);
  other.Serve("/" + Name(6, 1, 5), product);
  args.push_back(other.Url("/" + Name(6, 1, 5)));
  args.push_back("rw/");
  fs::create_directories(dir_ / "rw");

  const RunResult run = Pluvimport(args);
  std::vector<std::string> lines;
  for (int hour = 0; hour < 5; ++hour) {
    lines.push_back("Fehler: " + busy.Url(path(hour)) + ": Abruf fehlgeschlagen (" +
                    (hour < 3 ? "HTTP 503" : "Server aufgegeben: 3 Dateien in Folge vorübergehend gescheitert") + ")");
  }
  lines.push_back("geholt: " + other.Url("/" + Name(6, 1, 5)) + " (" + Megabytes(product.body.size()) + ")");
  std::string expected = kTitle;
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(AfterBanner(run.output),
            expected + WithErrors(Summary(1, 0, 1, product.body.size()), {{"Abruf fehlgeschlagen", 5}}));
  EXPECT_EQ(run.status, 1);
  for (int hour = 0; hour < 5; ++hour) EXPECT_EQ(busy.Requests(path(hour)), hour < 3 ? 4 : 0) << hour;
}

// The import's notes tampered with: a note that cannot be read counts as
// none (the archive is fetched again); one that cannot be kept is named
// with its path and why, and the run goes on.
TEST_F(Fetch, TamperedNotes) {
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 24; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  const std::string archive = kArchives + "2016/RW201605.tar.gz";
  Put("mirror/" + archive, rwgen::Gzip(rwgen::Tar(may)));
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  const std::string fetched = "geholt: " + nginx.Url() + archive + " (" + Megabytes(SizeOf("mirror/" + archive)) + ")";
  const auto period = [&](const std::string& data) {
    return std::vector<std::string>{"--von", "2016-05-31", "--bis", "2016-05-31", "--server", nginx.Url(), data};
  };
  // The notes' folder is a file.
  Put("a/.pluvimport", "kein Ordner");
  RunResult run = Pluvimport(period("a/"));
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + Lines({fetched, "Fehler: " + Native("a/.pluvimport/") + ": Notiz nicht abgelegt (kein Ordner)"}) +
                WithErrors(Summary(24, 0, 1, SizeOf("mirror/" + archive)), {{"Notiz nicht abgelegt", 1}}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Files(dir_ / "a").size(), 25u);
  // The archive's note is a folder: named, and the next run fetches again.
  std::string note_name = archive;  // its path, "/" written as "%2F"
  for (std::size_t at = note_name.find('/'); at != std::string::npos; at = note_name.find('/', at)) {
    note_name.replace(at, 1, "%2F");
  }
  const std::string note = "b/.pluvimport/" + note_name;
  fs::create_directories(dir_ / note);
  for (int round = 0; round < 2; ++round) {
    fs::remove(dir_ / ("b/2016/05/" + Name(5, 31, 7)));
    run = Pluvimport(period("b/"));
    EXPECT_EQ(AfterBanner(run.output),
              kTitle +
                  Lines({fetched, "Fehler: " + Native(note) + ": Notiz nicht abgelegt (ein Ordner an ihrer Stelle)"}) +
                  WithErrors(Summary(round == 0 ? 24 : 1, round == 0 ? 0 : 23, 1, SizeOf("mirror/" + archive)),
                             {{"Notiz nicht abgelegt", 1}}));
    EXPECT_EQ(run.status, 1);
  }
}

// A period's files are to hold products: a page where an archive was
// expected (a maintenance or sign-in page) is an error, and not noted.
// An archive whose size nothing gave is not noted either: a body that
// ended with its connection may have been cut.
TEST_F(Fetch, OnlyArchivesKnownWholeAreNoted) {
  FaultServer server;
  const std::string year = "/" + kArchives + "2016/";
  Answer series;
  series.body = NginxPage({{"2016/", 0}});
  series.content_type = "text/html";
  server.Serve("/" + kArchives, series);
  Answer listing;
  listing.body = ApachePage({"RW201605.tar", "RW201606.tar.gz"});  // sizes rounded: none exact
  listing.content_type = "text/html";
  server.Serve(year, listing);
  Answer page;
  page.body = "<!DOCTYPE html><html><body>Wartungsarbeiten</body></html>";
  page.content_type = "text/html";
  server.Serve(year + "RW201606.tar.gz", page);
  // Half the day: a note would keep it from being fetched again for the rest.
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 12; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  Answer unmeasured;
  unmeasured.body = rwgen::Tar(may);
  unmeasured.no_length = true;
  server.Serve(year + "RW201605.tar", unmeasured);
  fs::create_directories(dir_ / "rw");
  const std::vector<std::string> period = {"--von", "2016-05-31", "--bis", "2016-06-01", "--server", server.Url("/"),
                                           "rw/"};
  for (int round = 1; round <= 2; ++round) {
    const RunResult run = Pluvimport(period);
    EXPECT_NE(run.output.find("Fehler: " + server.Url(year + "RW201606.tar.gz") + ": kein RW-Produkt (HTML-Seite)\r\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(server.Requests(year + "RW201605.tar"), round);  // fetched again: nothing was noted
    EXPECT_EQ(server.Requests(year + "RW201606.tar.gz"), round);
    EXPECT_FALSE(fs::exists(fs::path(dir_ / "rw/.pluvimport") / ("climate_environment%2FCDC%2Fgrids_germany%2Fhourly"
                                                                  "%2Fradolan%2Fhistorical%2Fbin%2F2016%2FRW201606.tar.gz")));
  }
  EXPECT_EQ(Files(dir_ / "rw").size(), 12u);
}

// Archives without compression: a damaged one is one error, and a sound one
// whose last record is long (tar -b 8192: megabytes of zeros after the
// end) is read whole and noted.
TEST_F(Fetch, ArchivesWithoutCompression) {
  std::vector<rwgen::TarMember> may;
  for (int hour = 0; hour < 3; ++hour) may.push_back(rwgen::File(Name(5, 31, hour), Hour(5, 31, hour)));
  std::string tar = rwgen::Tar(may);
  tar += std::string(3 << 20, '\0');
  Put("mirror/padded/RW201605.tar", tar);
  std::string damaged = rwgen::Tar(may);
  damaged.replace(512 + 1620480 + 100, 20, std::string(20, 'x'));  // the second member's header
  Put("mirror/damaged/RW201605.tar", damaged);
  Nginx nginx(dir_ / "nginx", dir_ / "mirror");
  fs::create_directories(dir_ / "rw");
  RunResult run = Pluvimport({nginx.Url() + "padded/RW201605.tar", "rw/"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Files(dir_ / "rw").size(), 3u);
  fs::remove_all(dir_ / "rw");
  fs::create_directories(dir_ / "rw");
  run = Pluvimport({nginx.Url() + "damaged/RW201605.tar", "rw/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(Row("  Fehler:", 1) + "\r\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pluv
