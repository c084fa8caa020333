// The command-line face of rwgen: single products, damaged products, and
// trees of hourly products as the period tools read them.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/printable_name.h"
#include "common/usage.h"
#include "rwgen.h"
#ifdef RWGEN_DELIVERY
#include "delivery.h"
#include "odim_gen.h"
#endif

namespace {

// What rwgen --help shows: its commands and options, as scripts call them.
std::vector<std::string> Usage() {
  // The German lines shown by --help and after a wrong call; the last one lists the exit statuses.
  return {
      "Aufruf:",
      "  rwgen product DATEI [--stamp JJMMTTHHmm] [--pattern zero|ramp|rain]",
      "                      [--hour N] [--truncate BYTES] [--high-header]",
      "      ein Produkt; --hour wählt die Stunde des Regenfelds",
      "  rwgen climatology DATEI [--stamp JJMMTTHHmm] [--pattern zero|ramp|rain]",
      "                          [--hour N]",
      "      ein Produkt der reprozessierten Klimatologie, auf ihrem Raster 1100 x 900",
      "  rwgen no-header-end DATEI BYTES",
      "      ein beschädigtes Produkt von BYTES Bytes ganz ohne Byte 3",
      "  rwgen tree ORDNER --start JJJJ-MM-TT --days N",
      "             [--missing T:S,...] [--only45 T:S,...] [--both T:S,...]",
      "      das Regenfeld jeder Stunde von N Tagen unter ORDNER/JJJJ/MM/, Minute 50;",
      "      T:S ist Tag T (ab 0) und Stunde S des Zeitraums: --missing lässt sie aus,",
      "      --only45 schreibt sie als Minute 45, --both als Minute 50 und 45.",
      "      Produkte, die schon in der richtigen Größe da sind, bleiben.",
#ifdef RWGEN_DELIVERY
      "  rwgen climatology-month ARCHIV --month JJJJ-MM",
      "      ein Monat der Klimatologie, wie der Wetterdienst ihn liefert: ein tar.gz",
      "      einfacher Produkte raa01-rw2017.002_10000-JJMMTTHH50-dwd---bin, je Stunde",
      "      das Regenfeld auf dem Raster 1100 x 900",
      "  rwgen odim DATEI [--stamp JJMMTTHHmm] [--hour N]",
      "      ein RW-Produkt in der Form ODIM_H5 (HDF5) der Stunde bis zum Stempel, mit",
      "      dem Regen der Stunde N auf seinem Raster 1100 x 1200",
#endif
      "",
      "Status: 0 geschrieben, 1 Fehler beim Schreiben, 2 falscher Aufruf.",
  };
}

// The largest hour of the rain field and the most bytes of a damaged product.
constexpr long kMaxHour = 1'000'000;
// 64 MiB.
constexpr long kMaxBytes = 64L << 20;

[[noreturn]] void Fail(const std::string& complaint) {
  // Writes the complaint and the usage, then exits with the status pluv::WriteWrongCall returns;
  // it never returns, so callers need no path after it.
  std::exit(pluv::WriteWrongCall(pluv::SystemPlatform(), "rwgen", complaint, Usage()));
}

// The whole number `text`, from `low` to `high`; a wrong call otherwise.
long Number(const std::string& option, const std::string& text, long low, long high) {
  long value = 0;
  // from_chars must consume the whole text: "12x", "" and "+5" are refused, and "-1" parses but
  // fails the lower bound.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    Fail(option + " braucht eine Zahl von " + std::to_string(low) + " bis " + std::to_string(high) + ": " +
         pluv::PrintableName(text));
  }
  return value;
}

// The stamp JJMMTTHHmm of a real time; a wrong call otherwise.
std::string StampOf(const std::string& text) {
  // Checked first so that part's stoi never sees a non-digit; the && chain stops at the first
  // false.
  const bool digits = text.size() == 10 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  auto part = [&](int at) { return std::stoi(text.substr(at, 2)); };
  // Years are 2000 + YY, so "1602300050" fails on February 30, 2016, and "1606012400" on the hour.
  const bool real = digits &&
                    std::chrono::year_month_day(std::chrono::year(2000 + part(0)),
                                                std::chrono::month(static_cast<unsigned>(part(2))),
                                                std::chrono::day(static_cast<unsigned>(part(4))))
                        .ok() &&
                    part(6) < 24 && part(8) < 60;
  if (!real) Fail("--stamp braucht JJMMTTHHmm, eine echte Zeit: " + pluv::PrintableName(text));
  return text;
}

using Hours = std::set<std::pair<int, int>>;

// Reads "T:S,T:S" into (day, hour) pairs; duplicates merge in the set, empty text gives no hours,
// a trailing comma just ends the loop, while ",0:1" fails on its empty item.
Hours ParseHours(const std::string& text) {
  Hours hours;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(at, comma - at);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) Fail("falsche Stunde " + pluv::PrintableName(item));
    // Day limit matches that of --days.
    const int day = static_cast<int>(Number("T", item.substr(0, colon), 0, 36600));
    const int hour = static_cast<int>(Number("S", item.substr(colon + 1), 0, 23));
    hours.insert({day, hour});
    at = comma + 1;
  }
  return hours;
}

bool HasSize(const std::string& path, std::size_t size) {
  struct stat st;
  // A missing or unreadable file counts as not having the size.
  return ::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) == size;
}

// One product of the 900 x 900 grid, or of the climatology's.
int MakeProduct(const std::vector<std::string>& args, bool climatology) {
  if (args.empty()) Fail(std::string(climatology ? "climatology" : "product") + " braucht eine DATEI");
  std::string stamp = "1606010050", pattern = "rain";
  int hour = 0;
  // -1 means no truncation; 0 writes an empty file.
  long truncate = -1;
  bool high = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Takes the next argument as the option's value by advancing i, so the loop skips it.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail(args[i] + " braucht einen Wert");
      return args[++i];
    };
    if (args[i] == "--stamp") stamp = StampOf(value());
    else if (args[i] == "--pattern") pattern = value();
    else if (args[i] == "--hour") hour = static_cast<int>(Number("--hour", value(), 0, kMaxHour));
    else if (args[i] == "--truncate" && !climatology) truncate = Number("--truncate", value(), 0, kMaxBytes);
    else if (args[i] == "--high-header" && !climatology) high = true;
    else Fail("unbekannte Option " + pluv::PrintableName(args[i]));
  }
  // The pattern is resolved after all options, so --hour applies to rain in any order.
  rwgen::CellFunction cells;
  if (pattern == "zero") cells = rwgen::Zero;
  else if (pattern == "ramp") cells = rwgen::Ramp;
  else if (pattern == "rain") cells = climatology ? rwgen::ClimatologyRainField(hour) : rwgen::RainField(hour);
  else Fail("unbekanntes Muster " + pluv::PrintableName(pattern));
  if (climatology) {
    rwgen::WriteFile(args[0], rwgen::ClimatologyProduct(rwgen::ClimatologyHeader(stamp), cells));
    return 0;
  }
  std::string header = high ? rwgen::HeaderWithHighBytes(stamp) : rwgen::Header(stamp);
  std::string product = rwgen::Product(header, cells);
  if (truncate >= 0) product = rwgen::Truncated(product, static_cast<std::size_t>(truncate));
  rwgen::WriteFile(args[0], product);
  return 0;
}

int MakeTree(const std::vector<std::string>& args) {
  if (args.empty()) Fail("tree braucht einen ORDNER");
  const std::string root = args[0];
  // The zero date and -1 days make the check below fail when --start or --days is missing.
  int y = 0, m = 0, d = 0, days = -1;
  Hours missing, only45, both;
  for (std::size_t i = 1; i < args.size(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail(args[i] + " braucht einen Wert");
      return args[++i];
    };
    if (args[i] == "--start") {
      // sscanf ignores anything after the day.
      if (std::sscanf(value().c_str(), "%d-%d-%d", &y, &m, &d) != 3) Fail("--start braucht JJJJ-MM-TT");
    } else if (args[i] == "--days") {
      days = static_cast<int>(Number("--days", value(), 0, 36600));
    } else if (args[i] == "--missing") {
      missing = ParseHours(value());
    } else if (args[i] == "--only45") {
      only45 = ParseHours(value());
    } else if (args[i] == "--both") {
      both = ParseHours(value());
    } else {
      Fail("unbekannte Option " + pluv::PrintableName(args[i]));
    }
  }
  using namespace std::chrono;
  const year_month_day start{year{y}, month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
  if (!start.ok() || days < 0) Fail("tree braucht --start JJJJ-MM-TT und --days N");
  int written = 0, kept = 0;
  for (int i = 0; i < days; ++i) {
    const year_month_day date{sys_days{start} + std::chrono::days{i}};
    const int yy = int(date.year()), mm = unsigned(date.month()), dd = unsigned(date.day());
    char dir[32];
    // One directory per month, /YYYY/MM/; create_directories succeeds when it exists already.
    std::snprintf(dir, sizeof dir, "/%d/%02d/", yy, mm);
    std::filesystem::create_directories(root + dir);
    for (int h = 0; h < 24; ++h) {
      const std::pair<int, int> key{i, h};
      if (missing.count(key)) continue;
      std::vector<int> minutes;
      // only45 wins when an hour is listed in both sets.
      if (only45.count(key)) minutes = {45};
      else if (both.count(key)) minutes = {50, 45};
      else minutes = {50};
      for (int minute : minutes) {
        const std::string path = root + dir + rwgen::ProductName(yy, mm, dd, h, minute);
        const std::string header = rwgen::Header(rwgen::Stamp(yy, mm, dd, h, minute));
        // Products are kept by size alone, without comparing content, so a rerun only writes what
        // is absent or of the wrong size.
        if (HasSize(path, header.size() + rwgen::kCellBytes)) {
          ++kept;
          continue;
        }
        // Field hour i * 24 + h keeps the rain moving across the whole period; minutes 45 and 50
        // of one hour carry the same cells with different headers.
        rwgen::WriteFile(path, rwgen::Product(header, rwgen::RainField(i * 24 + h)));
        ++written;
      }
    }
  }
  std::printf("rwgen: %d products written, %d kept under %s\n", written, kept, root.c_str());
  return 0;
}

}  // namespace

#ifdef RWGEN_DELIVERY
int MakeClimatologyMonth(const std::vector<std::string>& args) {
  if (args.empty()) Fail("climatology-month braucht ein ARCHIV");
  int y = 0, m = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // --month without a following value falls into the else branch and fails.
    if (args[i] == "--month" && i + 1 < args.size()) {
      if (std::sscanf(args[++i].c_str(), "%d-%d", &y, &m) != 2) Fail("--month braucht JJJJ-MM");
    } else {
      Fail("unbekannte Option " + pluv::PrintableName(args[i]));
    }
  }
  using namespace std::chrono;
  const year_month first{year{y}, month(static_cast<unsigned>(m))};
  if (!first.ok()) Fail("climatology-month braucht --month JJJJ-MM");
  // Days in the month: 2024-02 gives 29.
  const int days = static_cast<int>(unsigned((first / last).day()));
  rwgen::TarGzFile archive(args[0]);
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) {
      const std::string header = rwgen::ClimatologyHeader(rwgen::Stamp(y, m, d, h, 50));
      archive.Add(rwgen::ClimatologyName(y, m, d, h, 50),
                  rwgen::ClimatologyProduct(header, rwgen::ClimatologyRainField((d - 1) * 24 + h)));
    }
  }
  // Closed once, after every hour has been added.
  archive.Close();
  std::printf("rwgen: %d products of the climatology in %s\n", days * 24, args[0].c_str());
  return 0;
}

int MakeOdim(const std::vector<std::string>& args) {
  if (args.empty()) Fail("odim braucht eine DATEI");
  std::string stamp = "2509220550";
  int hour = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail(args[i] + " braucht einen Wert");
      return args[++i];
    };
    if (args[i] == "--stamp") stamp = StampOf(value());
    else if (args[i] == "--hour") hour = static_cast<int>(Number("--hour", value(), 0, kMaxHour));
    else Fail("unbekannte Option " + pluv::PrintableName(args[i]));
  }
  rwgen::OdimContent odim;
  // The default stamp 2509220550 gives enddate 20250922 and endtime 055000.
  odim.enddate = "20" + stamp.substr(0, 6);
  odim.endtime = stamp.substr(6, 4) + "00";
  odim.cells = rwgen::OdimRainField(hour);
  rwgen::WriteFile(args[0], rwgen::OdimFile(odim));
  return 0;
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // A help option anywhere in the arguments wins over any command.
  if (std::any_of(args.begin(), args.end(), pluv::IsHelpOption)) {
    return pluv::WriteHelp(pluv::SystemPlatform(), Usage());
  }
  if (args.empty()) Fail("kein Befehl");
  const std::string command = args[0];
  // The command is removed so each subcommand sees its file as args[0].
  args.erase(args.begin());
  // Exceptions from the generators and WriteFile end in status 1; Fail exits directly and is never
  // caught here.
  try {
    if (command == "product") return MakeProduct(args, false);
    if (command == "climatology") return MakeProduct(args, true);
    if (command == "tree") return MakeTree(args);
#ifdef RWGEN_DELIVERY
    if (command == "odim") return MakeOdim(args);
    if (command == "climatology-month") return MakeClimatologyMonth(args);
#endif
    if (command == "no-header-end") {
      if (args.size() != 2) Fail("no-header-end braucht DATEI BYTES");
      // BYTES from 1 to 64 MiB.
      rwgen::WriteFile(args[0], rwgen::WithoutHeaderEnd(static_cast<std::size_t>(Number("BYTES", args[1], 1, kMaxBytes))));
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rwgen: %s\n", e.what());
    return 1;
  }
  // Reached only for unknown commands.
  Fail("unbekannter Befehl " + pluv::PrintableName(command));
}
