/*
 * Runs the program: the command line is parsed into a Request, or, with no arguments, the same
 * facts are asked for in a dialogue. Evaluate then walks the period's hourly RW products and feeds
 * each one's cells into PeriodWindows. It calls BeginProduct, AddCells and EndHour per hour, and
 * Finish once, before any result is read. Finally it writes, for each duration, a raster of the
 * largest sums, one of the hours they ended, and one count raster per threshold of that duration,
 * each with a projection file. Help and a wrong call return before any of this, with their own
 * status.
 */
#include "pluvdauer/pluvdauer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/period.h"
#include "common/printable_name.h"
#include "common/product_tree.h"
#include "common/projection.h"
#include "common/raster.h"
#include "common/run_frame.h"
#include "common/rw_product.h"
#include "common/usage.h"
#include "pluvdauer/durations.h"
#include "pluvdauer/period_windows.h"

namespace pluv {

namespace {

// The heading lines handed to RunTool together with the run's body.
const StartBlock kStartBlock{{
    "Starkregen über Dauerstufen aus 1h-RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 12.2026.1)",
    " ",
}};

// The usage lines, with the folder separator of this system.
std::vector<std::string> Usage() {
  return {
      "Aufruf: pluvdauer [--dauern D,...] [--schwellen D:T,...|unwetter]",
      "                  --von JJJJ-MM-TT --bis JJJJ-MM-TT DATENPFAD ZIELPFAD",
      "        pluvdauer              (fragt nach denselben Angaben)",
      "        pluvdauer < dauer.txt  (liest die Antworten aus der Datei)",
      "",
      "Starkregen über Dauerstufen: je Dauerstufe D und Zelle die größte Summe von D",
      "aufeinanderfolgenden Stunden, wann sie fiel und wie oft Schwellen erreicht",
      "wurden. Gelesen werden die Stunden von 00:50 des Tages --von bis 23:50 des",
      "Tages --bis (UTC), beide Tage eingeschlossen; je Stunde Minute 50, sonst 45,",
      "auch als .gz. Ein Fenster zählt für eine Zelle nur, wenn alle seine D Stunden",
      "gelesen wurden und die Zelle in jeder nutzbar war. In ZIELPFAD, je mit .prj,",
      "<von> und <bis> als JJJJMMTT:",
      "  Max_<D>h_<von>_<bis>.asc      die größte Summe in 1/10 mm (-1: kein Fenster)",
      "  Zeit_<D>h_<von>_<bis>.asc     wann: die Stunde (JJJJMMTTHH, UTC), mit der das",
      "                                früheste Fenster mit ihr endet (-1: kein Fenster)",
      "  Anzahl_<D>h_<T>_<von>_<bis>.asc",
      "                                die Ereignisse, die T erreichten: ein Fenster",
      "                                zählt, wenn es nach dem Ende des zuletzt",
      "                                gezählten beginnt (-1: kein Fenster)",
      "",
      "  --dauern D,...       1 bis 168 Stunden, höchstens 16",
      "                       (Vorgabe: " + DurationsText(kDefaultDurations) + ")",
      "  --schwellen D:T,...  T in 1/10 mm (0 bis 999999) für die Dauerstufe D,",
      "                       höchstens 10; unwetter steht für die Unwetter-Kriterien",
      "                       des DWD, 1:251,6:351,12:401,24:501,48:601,72:901",
      "  --von, --bis         der erste und der letzte Tag",
      std::string("Die Pfade enden mit \"") + kDirSeparator + "\".",
      "",
      "Der Dialog fragt nach Start- und End-Datum (je Jahr vierstellig, Monat, Tag;",
      "der End-Tag zählt mit), den Dauerstufen (leer: die Vorgabe), den Schwellen",
      "(leer: keine), dem Daten-Pfad für RW-Dateien und dem für Ergebnis-Datei.",
      "",
      "Beispiel: pluvdauer --schwellen unwetter --von 2016-06-01 --bis 2016-06-30",
      "          " + SystemPath("/archiv/rw/") + " " + SystemPath("/archiv/ergebnisse/"),
      "",
      "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.",
  };
}

// What is asked for: the period's days, both included, the durations, the
// thresholds, the paths.
struct Request {
  // Both days included; Evaluate turns them into the Period that is walked, using PeriodOfDays.
  DaySpan days;
  // The durations, either parsed or the defaults. Their index d selects the results and names the
  // rasters for Dauern[d].
  std::vector<int> Dauern;
  // Parsed against Dauern. Index t is the one Events() takes.
  std::vector<Threshold> Schwellen;
  Paths paths;
};

// What the command line asks for.
struct Call {
  // Stays kDialogue only when there are no arguments at all, since ParseCall returns before
  // parsing.
  enum class Kind { kDialogue, kRun, kHelp, kNotUnderstood } kind = Kind::kDialogue;
  Request request;
  std::string complaint;  // kNotUnderstood: why
};

// The options ParseCommandLine accepts. Their values are read with line.Value in TakeRequest.
constexpr KnownOption kOptions[] = {{"--dauern"}, {"--schwellen"}, {"--von"}, {"--bis"}};

// The request of the command line `line`; a complaint, or "".
std::string TakeRequest(const CommandLine& line, Request* request) {
  std::string complaint;
  // The days are checked first. A wrong or missing date returns at once, so only the first
  // complaint is reported.
  const std::optional<DaySpan> days = ParseDaySpan(line.Value("--von"), line.Value("--bis"), &complaint);
  if (!days) return complaint;
  request->days = *days;
  // Durations are settled before the thresholds, because ParseThresholds is given them.
  if (line.Has("--dauern")) {
    const std::optional<std::vector<int>> durations = ParseDurations(line.Value("--dauern"), &complaint);
    if (!durations) return "--dauern: " + complaint;
    request->Dauern = *durations;
  } else {
    request->Dauern.assign(kDefaultDurations.begin(), kDefaultDurations.end());
  }
  const std::optional<std::vector<Threshold>> thresholds =
      ParseThresholds(line.Value("--schwellen"), request->Dauern, &complaint);
  if (!thresholds) return "--schwellen: " + complaint;
  request->Schwellen = *thresholds;
  // Exactly two operands are needed: the data path, then the target path. With one operand the
  // complaint is that the target path is missing.
  if (line.operands.size() < 2) return line.operands.empty() ? "Daten-Pfad und Ziel-Pfad fehlen" : "Ziel-Pfad fehlt";
  if (line.operands.size() > 2) return "nur Daten-Pfad und Ziel-Pfad: \"" + PrintableName(line.operands[2]) + "\"";
  // The names are joined to the paths as typed: without the final
  // separator they would land beside the folder meant.
  for (const auto& [path, what] : {std::pair{line.operands[0], "Daten-Pfad"}, {line.operands[1], "Ziel-Pfad"}}) {
    if (!EndsWithSeparator(path)) {
      return std::string(what) + " muss mit \"" + kDirSeparator + "\" enden: \"" + PrintableName(path) + "\"";
    }
  }
  request->paths = {line.operands[0], line.operands[1]};
  return "";
}

// Help wins over a parser complaint, and a parser complaint wins over one from TakeRequest.
Call ParseCall(const std::vector<std::string>& args) {
  Call call;
  if (args.empty()) return call;
  const CommandLine line = ParseCommandLine(args, kOptions);
  if (line.help) {
    call.kind = Call::Kind::kHelp;
  } else if (!line.complaint.empty()) {
    call.kind = Call::Kind::kNotUnderstood;
    call.complaint = line.complaint;
  } else if (std::string complaint = TakeRequest(line, &call.request); !complaint.empty()) {
    call.kind = Call::Kind::kNotUnderstood;
    call.complaint = std::move(complaint);
  } else {
    call.kind = Call::Kind::kRun;
  }
  return call;
}

// Asks for a list until it is understood (an empty answer, also at the end
// of the input, is).
template <typename Parse>
auto AskList(Console& console, std::string_view prompt, std::string_view wrong, Parse&& parse) {
  // Returns only a list that parse accepts. Otherwise the complaint is written after `wrong` and
  // the prompt is shown again.
  for (;;) {
    console.WritePrompt(prompt);
    const std::string answer = console.ReadLineAnswer();
    console.WriteBlankLine();
    std::string complaint;
    if (auto list = parse(answer, &complaint)) return *list;
    console.WriteLine(std::string(wrong) + complaint);
  }
}

// The dialogue: the period, its end date included, the durations, the
// thresholds, the paths.
Request AskRequest(Console& console, Platform& platform) {
  Request request;
  const Period period =
      ReadPeriod(console, platform, "Ab welchem Start-Datum (TT.MM.JJJJ) möchten Sie Starkregen auswerten?",
                 "Bis zu welchem End-Datum (TT.MM.JJJJ, einschließlich) möchten Sie Starkregen auswerten?",
                 EndDate::kIncluded);
  // The end from ReadPeriod lies one day after the last day counted, so one day is taken off to
  // give the same DaySpan that --von and --bis give.
  request.days = {period.datumZeitstart, period.datumZeitende - std::chrono::days{1}};
  request.Dauern = AskList(console,
                           "Dauerstufen in Stunden, 1 bis 168, durch Kommas getrennt (leer: " +
                               DurationsText(kDefaultDurations) + "): ",
                           "Ungültige Dauerstufen: ", [](const std::string& answer, std::string* complaint) {
                             // A blank or all-space answer picks the defaults, as the prompt says.
                             if (answer.find_first_not_of(' ') == std::string::npos) {
                               return std::optional<std::vector<int>>(
                                   std::vector<int>(kDefaultDurations.begin(), kDefaultDurations.end()));
                             }
                             return ParseDurations(answer, complaint);
                           });
  request.Schwellen =
      AskList(console, "Schwellen als Dauerstufe:Schwelle in 10-tel mm, durch Kommas getrennt, oder unwetter (leer: keine): ",
              "Ungültige Schwellen: ", [&](const std::string& answer, std::string* complaint) {
                // Captures request by reference: the durations must already be chosen, as they are
                // one statement above.
                return ParseThresholds(answer, request.Dauern, complaint);
              });
  request.paths = ReadPaths(console);
  return request;
}

// The hour `hour` of the period from `first` on, as its product's stamp
// names it: JJJJMMTTHH.
std::int64_t HourStamp(Date first, std::int64_t hour) {
  // The day is hour / 24 days after `first`, and the hour of day is hour % 24. For example, hour
  // 50 is two days after `first`, hour 2.
  const std::chrono::year_month_day day{first + std::chrono::days{hour / 24}};
  // Digits laid out as year, month, day, hour, each later part taking two places, giving ten
  // digits for a four-digit year.
  return ((std::int64_t{int(day.year())} * 100 + unsigned(day.month())) * 100 + unsigned(day.day())) * 100 + hour % 24;
}

// The state of a run.
struct Pluvdauer {
  // Filled from the Call, or from the dialogue.
  Request request;
  Period period;
  // Set only after reading, for the period's part of the file names.
  DateParts A, E;  // the first and the last day
  // The file being written, set by WriteRaster.
  std::string NameDatei;
};

// Takes grids of any cell type: the int32 maxima and counts, and the int64 stamps. kCells values
// are written, with kNoDataSums as the no-data value, and a projection file beside them.
void WriteRaster(Platform& platform, Console& console, Pluvdauer& s, std::string_view what,
                 const std::string& name, const auto* grid) {
  s.NameDatei = s.request.paths.ZielPfad + name;
  console.WriteLine(std::string("Ausgabe ") + std::string(what) + ": " + s.NameDatei);
  // Each file takes its name only when whole: a run stopped at any moment,
  // or another writing the same names, leaves no part of one.
  RasterWriter fi(platform);
  fi.OpenRaster(s.NameDatei, kNoDataSums, Writing::kWhole);
  fi.WriteRasterCells(grid);
  fi.CloseRaster();
  WriteProjectionFile(platform, s.NameDatei, Writing::kWhole);
}

// Reading ends with Finish before any result is read. The rasters are then written duration by
// duration.
void Evaluate(Platform& platform, Console& console, const Call& call) {
  Pluvdauer s;
  if (call.kind == Call::Kind::kDialogue) {
    s.request = AskRequest(console, platform);
  } else {
    s.request = call.request;
    // Only a command-line run writes the period summary here.
    WritePeriodSummary(console, platform, s.request.days.first, s.request.days.last,
                       PeriodOfDays(s.request.days).AnzahlTage);
  }
  s.period = PeriodOfDays(s.request.days);
  const std::vector<int>& Dauern = s.request.Dauern;
  const std::vector<Threshold>& Schwellen = s.request.Schwellen;

  // The windows of every hour, as the products come.
  auto windows = std::make_unique<PeriodWindows>(Dauern, Schwellen);
  {
    // The windows are taken on a helper thread beside the reading: on two
    // cores a reader thread that also read the plain products took the
    // core it needs (1.06 times the time of a run that reads them itself).
    RwReader f(platform, PlainProducts::kHinted);
    // For an hour with a product, BeginProduct precedes its cells, and the read-ahead callback
    // passes the next file name to the reader. EndHour runs in the callback taking a bool, which
    // is ignored, so every hour that callback reports advances the hour count.
    EnumerateHourlyProducts(
        console, platform, s.period, s.request.paths.Pfad,
        [&](const std::string& DateiName, std::string_view) {
          windows->BeginProduct();
          ReadRwProduct(f, DateiName, [&](const RwCells& cells) { windows->AddCells(cells); });
        },
        [&](const std::string& next) { return f.ReadAhead(next); }, [&](bool) { windows->EndHour(); });
  }
  // Takes the last batch, waits for the helper thread (rethrowing its failure) and frees the ring.
  // The reader's block has already closed. results() is only valid after this.
  windows->Finish();

  s.A = FormatDateParts(s.request.days.first);
  s.E = FormatDateParts(s.request.days.last);
  const std::string period_name = PeriodNameText(s.A, s.E);
  // Reused for every raster: values holds the maxima and, in turn, each threshold's counts.
  std::vector<std::int32_t> values(kCells);
  std::vector<std::int64_t> stamps(kCells);
  for (std::size_t d = 0; d < Dauern.size(); ++d) {
    const std::string hours = std::to_string(Dauern[d]) + "h_";
    windows->results().Maxima(static_cast<int>(d), values.data());
    WriteRaster(platform, console, s, "Maximum", "Max_" + hours + period_name + ".asc", values.data());
    windows->results().EndHours(static_cast<int>(d), stamps.data());
    // Neighbouring cells often share an hour: it is named once for them.
    std::int64_t hour = -1, stamp_of_hour = -1;
    for (std::int64_t& stamp : stamps) {
      if (stamp < 0) continue;
      if (stamp != hour) {
        hour = stamp;
        stamp_of_hour = HourStamp(s.request.days.first, hour);
      }
      // In place, so the same buffer then holds JJJJMMTTHH stamps. For example, a run of cells all
      // ending at hour 50 costs one HourStamp call.
      stamp = stamp_of_hour;
    }
    WriteRaster(platform, console, s, "Zeitpunkt", "Zeit_" + hours + period_name + ".asc", stamps.data());
    for (std::size_t t = 0; t < Schwellen.size(); ++t) {
      // Only the thresholds of this duration get a count raster, whose name carries T. Index t is
      // the threshold's position in Schwellen.
      if (Schwellen[t].D != Dauern[d]) continue;
      windows->results().Events(static_cast<int>(t), values.data());
      WriteRaster(platform, console, s, "Anzahl",
                  "Anzahl_" + hours + std::to_string(Schwellen[t].T) + "_" + period_name + ".asc", values.data());
    }
  }
}

}  // namespace

// Returns the process status: help and a wrong call return what their writers give, without
// running.
int RunPluvdauer(Platform& platform, const std::vector<std::string>& args) {
  const Call call = ParseCall(args);
  if (call.kind == Call::Kind::kHelp) return WriteHelp(platform, Usage());
  if (call.kind == Call::Kind::kNotUnderstood) return WriteWrongCall(platform, "pluvdauer", call.complaint, Usage());
  return RunTool(platform, kStartBlock, [&](Console& console) { Evaluate(platform, console, call); });
}

}  // namespace pluv
