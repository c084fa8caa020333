/*
 * Turns the command line into a Request, reads one column per area or point from a GeoJSON file, a
 * point list or a mask, and then walks the hourly RW products of the period. Each product's cells
 * go into HourSums, whose per-hour result is handed to a Series that writes the rows into a
 * CsvFile. Help and wrong calls return from RunPluvreihe before any input is read. The target file
 * is created before the first hour and committed only after Series::Finish.
 */
#include "pluvreihe/pluvreihe.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/period.h"
#include "common/printable_name.h"
#include "common/product_tree.h"
#include "common/run_frame.h"
#include "common/rw_product.h"
#include "common/usage.h"
#include "pluvreihe/areas.h"
#include "pluvreihe/csv_file.h"
#include "pluvreihe/hour_sums.h"
#include "pluvreihe/series.h"

namespace pluv {

namespace {

const StartBlock kStartBlock{{
    "Niederschlag von Gebieten und Punkten als Zeitreihe aus 1h-RADOLAN RW binär Dateien",
    "Ausgabe als CSV-Tabelle in mm  (Version: 12.2026.1)",
    " ",
}};

std::vector<std::string> Usage() {
  // The platform's directory separator in quotes, so the DATENPFAD line names the separator this
  // build expects.
  const std::string separator = std::string("\"") + kDirSeparator + "\"";
  return {
      "Aufruf: pluvreihe --von JJJJ-MM-TT --bis JJJJ-MM-TT [--schritt stunde|tag|monat]",
      "                  [--tagesgrenze HH:50] [--abdeckung]",
      "                  (--gebiete DATEI.geojson [--name FELD] | --punkte DATEI.csv",
      "                   | --maske RASTER.asc) DATENPFAD ZIELDATEI.csv",
      "",
      "Der Niederschlag von Gebieten und Punkten als Zeitreihe: je Stunde, Tag oder",
      "Monat eine Zeile, je Gebiet oder Punkt eine Spalte in mm, als CSV-Datei (Komma,",
      "CR LF, UTF-8; Spalte zeit, dann die Namen). Gelesen werden die Stunden, die um",
      "00:50 des Tages --von bis 23:50 des Tages --bis enden (UTC), je Stunde Minute 50,",
      "sonst 45, auch als .gz; fehlt eine, bleibt ihr Wert leer. Ein Gebiet gibt das",
      "nach Fläche gewichtete Mittel seiner Zellen, die in der Stunde zählen (Kennung",
      "0 oder 1), ein Punkt den Wert seiner Zelle; leer, wo keine zählt. Tag und Monat",
      "geben die Summe ihrer Stunden, leer, wenn eine Stunde leer ist.",
      "",
      "  --gebiete DATEI     GeoJSON (Länge, Breite in Grad) mit Polygonen und",
      "                      Multipolygonen; je Feature eine Spalte",
      "  --name FELD         die Eigenschaft, die die Spalte benennt (Vorgabe: name;",
      "                      ohne sie die Nummer des Features)",
      "  --punkte DATEI      CSV mit der Kopfzeile name,lon,lat (Komma oder Semikolon)",
      "  --maske RASTER      ESRI-ASCII-Raster 900 x 900 auf dem Raster der Produkte:",
      "                      Zellen gleicher ganzer Zahl bilden ein Gebiet (0 und",
      "                      NODATA keines); die Spalten heißen nach den Zahlen",
      "  --schritt S         stunde (Vorgabe; zeit: Ende der Stunde), tag oder monat",
      "  --tagesgrenze HH:50 ein Tag reicht von HH:50 bis HH:50 des Folgetags (UTC) und",
      "                      trägt das Datum seines Beginns (05:50: der Tag der",
      "                      Stationen des DWD); auch --von und --bis",
      "  --abdeckung         nach jeder Spalte NAME_abdeckung: der Anteil ihres",
      "                      Gewichts, der zählte (0 bis 1)",
      "  --von, --bis        der erste und der letzte Tag (JJJJ-MM-TT)",
      "  DATENPFAD           der Daten-Pfad für RW-Dateien, endet mit " + separator,
      "  ZIELDATEI           die CSV-Datei; sie erscheint erst vollständig",
      "",
      "Beispiel: pluvreihe --von 2016-06-01 --bis 2016-06-30 --schritt tag",
      "          --gebiete gebiete.geojson " + SystemPath("/archiv/rw/") + " reihe.csv",
      "",
      "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.",
  };
}

// Only --abdeckung carries false; TakeRequest only asks whether it is present, while every other
// option is read through Value.
constexpr KnownOption kOptions[] = {
    {"--von"},     {"--bis"},      {"--schritt"}, {"--tagesgrenze"}, {"--abdeckung", false},
    {"--gebiete"}, {"--name"},     {"--punkte"},  {"--maske"},
};

// What the areas or points come from.
enum class Source { kAreas, kPoints, kMask };

// What the command line asks for.
struct Request {
  DaySpan days;
  // Empty means days run from midnight; set, MakeSeries builds the period with PeriodOfBoundedDays
  // and stamps the first hour HH + 1.
  std::optional<int> day_boundary;  // HH of --tagesgrenze HH:50
  Step step = Step::kHour;
  bool coverage = false;
  Source source = Source::kAreas;
  std::string source_file;
  std::string name_property = "name";
  // The two operands: the data path of the RW files, then the CSV target.
  std::string Pfad, ZielDatei;
};

// Takes the request of `line`; the complaint, or "" when it is understood.
std::string TakeRequest(const CommandLine& line, Request* request) {
  std::string complaint;
  // TakeDays writes its complaint into `complaint` when it returns nothing.
  const std::optional<DaySpan> days = TakeDays(line, &complaint);
  if (!days) return complaint;
  request->days = *days;
  if (line.Has("--schritt")) {
    const std::string& step = line.Value("--schritt");
    if (step == "stunde") {
      request->step = Step::kHour;
    } else if (step == "tag") {
      request->step = Step::kDay;
    } else if (step == "monat") {
      request->step = Step::kMonth;
    } else {
      return "--schritt nimmt stunde, tag oder monat: \"" + PrintableName(step) + "\"";
    }
  }
  if (line.Has("--tagesgrenze")) {
    request->day_boundary = ParseDayBoundary(line.Value("--tagesgrenze"));
    if (!request->day_boundary) {
      return "--tagesgrenze braucht eine Stunde als HH:50: \"" + PrintableName(line.Value("--tagesgrenze")) + "\"";
    }
  }
  request->coverage = line.Has("--abdeckung");
  // The loop keeps the last source found, so the count is what rejects two or more sources; an
  // empty file name returns at once, before that count is checked.
  int sources = 0;
  for (const auto& [option, source] : {std::pair{"--gebiete", Source::kAreas}, {"--punkte", Source::kPoints},
                                       {"--maske", Source::kMask}}) {
    if (!line.Has(option)) continue;
    ++sources;
    request->source = source;
    request->source_file = line.Value(option);
    if (request->source_file.empty()) return std::string(option) + " braucht eine Datei";
  }
  if (sources != 1) {
    return sources == 0 ? "--gebiete, --punkte oder --maske fehlt" : "nur eine von --gebiete, --punkte und --maske";
  }
  // Checked after the source is known, so --name is refused together with --punkte or --maske.
  if (line.Has("--name")) {
    if (request->source != Source::kAreas) return "--name gehört zu --gebiete";
    request->name_property = line.Value("--name");
  }
  const std::vector<std::string>& operands = line.operands;
  if (operands.size() < 2) return operands.empty() ? "Daten-Pfad und Ziel-Datei fehlen" : "Ziel-Datei fehlt";
  if (operands.size() > 2) return "unbekanntes Argument \"" + PrintableName(operands[2]) + "\"";
  // `complaint` is reused here; it is still empty, since TakeDays succeeded.
  if (complaint = SeparatorComplaint("Daten-Pfad", operands[0]); !complaint.empty()) return complaint;
  if (operands[1].empty()) return "Ziel-Datei fehlt";
  // A target that ends in a separator names a folder, not a file.
  if (EndsWithSeparator(operands[1])) {
    return "Ziel-Datei ist ein Ordner: \"" + PrintableName(operands[1]) + "\"";
  }
  request->Pfad = operands[0];
  request->ZielDatei = operands[1];
  return "";
}

// The columns of the request, and the line that tells what they are.
std::vector<Column> ReadColumns(Platform& platform, const Request& request, std::string* line) {
  std::vector<Column> columns;
  // Stays "Gebiete" for a mask too, since its columns are areas as well.
  std::string kind = "Gebiete";
  switch (request.source) {
    case Source::kAreas: {
      // Each area's weights as soon as it is read: the file's positions
      // are never held all at once.
      const GridProjection projection;
      ReadFeatures(platform, request.source_file, request.name_property,
                   [&](Feature&& feature, std::size_t number) {
                     // `projection` outlives the reading, since the callback runs inside
                     // ReadFeatures.
                     columns.push_back(AreaColumn(feature, number, projection, request.source_file));
                   });
      break;
    }
    case Source::kPoints:
      columns = PointColumns(ReadPoints(platform, request.source_file), request.source_file);
      kind = "Punkte";
      break;
    case Source::kMask:
      columns = MaskColumns(ReadMask(platform, request.source_file));
      break;
  }
  *line = kind + ": " + std::to_string(columns.size()) + " aus " + PrintableName(request.source_file);
  return columns;
}

// "2016-06-01T00:50Z" for the hour `hours` after midnight of `day`.
std::string HourEndText(std::chrono::sys_days day, std::int64_t hours) {
  using namespace std::chrono;
  // Hours past midnight roll into later days: day 2016-06-01 with hours 24 gives 2016-06-02 and
  // hour 0, so "2016-06-02T00:50Z".
  const sys_time<std::chrono::hours> end = day + std::chrono::hours{hours};
  const year_month_day ymd{floor<days>(end)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:50Z", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), static_cast<int>((end - floor<days>(end)).count()));
  return text;
}

void MakeSeries(Platform& platform, Console& console, const Request& request) {
  std::string columns_line;
  std::vector<Column> columns = ReadColumns(platform, request, &columns_line);
  console.WriteLine(columns_line);

  // With --tagesgrenze 05:50 the first stamp hour is 6, so the first hour ends at 06:50 of the
  // first day; without it the first hour ends at 00:50.
  const Period period = request.day_boundary ? PeriodOfBoundedDays(request.days, *request.day_boundary)
                                             : PeriodOfDays(request.days);
  SeriesForm form;
  form.step = request.step;
  form.first_day = request.days.first;
  form.first_stamp_hour = request.day_boundary ? *request.day_boundary + 1 : 0;
  form.coverage = request.coverage;
  // E.g. 30 days without a boundary: 720 hours, ending from 2016-06-01T00:50Z (0) to
  // 2016-06-30T23:50Z (0 + 719).
  const std::int64_t hours = std::int64_t{period.AnzahlTage} * 24;
  console.WriteLine("Zeitraum: " + std::to_string(hours) + " Stunden, Ende " +
                    HourEndText(form.first_day, form.first_stamp_hour) + " bis " +
                    HourEndText(form.first_day, form.first_stamp_hour + hours - 1));
  console.WriteBlankLine();

  // HourSums must be built before the cells are cleared on the next line; after that the columns
  // are passed on without their cells.
  HourSums sums(columns);
  for (Column& column : columns) column.cells = {};  // laid out in `sums` now
  // Created before the first hour and committed only after Finish, so a run that throws part-way
  // never commits the target.
  CsvFile file(platform);
  file.Create(request.ZielDatei);
  Series series(form, columns, file);
  RwReader f(platform);
  // The first callback runs for each product found and adds one summed hour; the second reads the
  // next file ahead; the third, given false, adds an empty hour for a product that is not there.
  EnumerateHourlyProducts(
      console, platform, period, request.Pfad,
      [&](const std::string& DateiName, std::string_view) {
        // StartHour, AddCells and EndHour run in this order for each hour, so the sums of one hour
        // never mix with the next.
        sums.StartHour();
        ReadRwProduct(f, DateiName, [&](const RwCells& cells) { sums.AddCells(cells); });
        series.AddHour(sums.EndHour());
      },
      [&](const std::string& next) { return f.ReadAhead(next); },
      [&](bool found) {
        // A found product was already added by the first callback, so only a missing one is
        // handled here.
        if (!found) series.AddMissingHour();
      });
  // Finish comes before Commit, so the last rows are handed to the file before it is committed.
  series.Finish();
  file.Commit();
  console.WriteLine("Ausgabe Reihe: " + request.ZielDatei);
}

}  // namespace

int RunPluvreihe(Platform& platform, const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, kOptions);
  if (line.help) return WriteHelp(platform, Usage());
  Request request;
  // The parser's own complaint wins; TakeRequest runs only on a line that parsed.
  const std::string complaint = line.complaint.empty() ? TakeRequest(line, &request) : line.complaint;
  if (!complaint.empty()) return WriteWrongCall(platform, "pluvreihe", complaint, Usage());
  // The exit status is whatever RunTool returns for the run of MakeSeries.
  return RunTool(platform, kStartBlock, [&](Console& console) { MakeSeries(platform, console, request); });
}

}  // namespace pluv
