/*
 * Counts, for each grid cell, the hours of a period of days in which the hourly RW product reached
 * each of five thresholds, and writes one ASCII raster of counts per threshold. RunPluvcount gives
 * RunPeriodTool three callbacks that share the run state `s`: one takes the thresholds from
 * --schwellen, one asks the whole dialogue, and CountPeriod does the work. CountPeriod reads every
 * hourly product of the period into CountGrids, then writes the five rasters, each with a
 * projection file.
 */
#include "pluvcount/pluvcount.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/period.h"
#include "common/printable_name.h"
#include "common/projection.h"
#include "common/raster.h"
#include "common/run_frame.h"
#include "common/rw_product.h"
#include "common/usage.h"
#include "pluvcount/counting.h"

namespace pluv {

namespace {

const StartBlock kStartBlock{{
    "Ermittlung von Überschreitungshäufigkeiten aus 1h-RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)",
    " ",
}};

// What pluvcount --help shows.
ToolUsage Usage() {
  return {
      "pluvcount",
      "haeufigkeit.txt",
      {
          "Zählt je Zelle die Stunden eines Zeitraums von Tagen, die fünf Schwellen",
          "erreichten: fünf ASCII-Raster Haeufigkeit_<Start>_<Ende>_<Schwelle>.asc.",
          "Fragt nach Start- und End-Datum (je Jahr vierstellig, Monat, Tag; der End-Tag",
          "zählt nicht mehr), den fünf Schwellen in 1/10 mm, dem Daten-Pfad für RW-Dateien",
          "und dem Daten-Pfad für Ergebnis-Datei (leer: der Arbeitsordner).",
      },
      {"--von JJJJ-MM-TT --bis JJJJ-MM-TT --schwellen T1,T2,T3,T4,T5", "DATENPFAD ZIELPFAD"},
      PeriodOptionsAbout("pluvcount"),
      PeriodOptionRows({{"--schwellen", "die fünf Schwellen in 1/10 mm, durch Kommas getrennt"}}),
      std::string("Juni 2016, 5 bis 50 mm; die Pfade enden mit \"") + kDirSeparator + "\"",
      {"2016", "6", "1", "2016", "7", "1", "50", "100", "150", "300", "500",
       SystemPath("/archiv/rw/"), SystemPath("/archiv/ergebnisse/")},
      "--von 2016-06-01 --bis 2016-06-30 --schwellen 50,100,150,300,500 " +
          SystemPath("/archiv/rw/ /archiv/ergebnisse/"),
  };
}

// The options of a call: the period's and the thresholds.
constexpr KnownOption kOptions[] = {kPeriodOptions[0], kPeriodOptions[1], {"--schwellen"}};

// The state of a run; index k - 1 holds N_Schwelle_k and N_Schwelle_kStr,
// and the count grids of CountGrids hold Haeufigkeit_1 to Haeufigkeit_5.
struct Pluvcount : PeriodAnswers {
  // Thresholds in tenths of a millimetre, filled either by the dialogue or from --schwellen.
  std::array<std::int32_t, kThresholds> N_Schwelle{};
  // The text form of each threshold, used only to build its output file name.
  std::array<std::string, kThresholds> N_SchwelleStr;
  DateParts A, E;  // A_Jahr, A_Monat, A_Tag and E_Jahr, E_Monat, E_Tag
  std::string NameDatei;
};

// The dialogue: the period, the five thresholds, the paths.
void AskQuestions(Platform& platform, Console& console, Pluvcount& s) {
  s.period = ReadPeriod(
      console, platform,
      "Ab welchem Start-Datum (TT.MM.JJJJ) möchten Sie Überschreitungen suchen?",
      "Bis zu welchem End-Datum (TT.MM.JJJJ) möchten Sie Überschreitungen suchen?");
  console.WriteLine("Bitte geben Sie 5 1h-Niederschlagssummenschwellen ein:");
  for (int t = 0; t < kThresholds; ++t) {
    console.WritePrompt("N_Summenschwelle " + std::to_string(t + 1) + " (10-tel mm): ");
    // One answer per prompt: threshold 1 goes to index 0, threshold 5 to index 4.
    s.N_Schwelle[t] = console.ReadNumberAnswer();
    console.WriteBlankLine();
  }
  s.paths = ReadPaths(console);
}

// The thresholds given as an option; a complaint, or "".
std::string TakeThresholds(const CommandLine& line, Pluvcount& s) {
  // An empty string means the option was taken; any other text is the complaint for the caller.
  if (!line.Has("--schwellen")) return "--schwellen fehlt";
  const std::string& value = line.Value("--schwellen");
  // For example, "50,100,150,300,500" gives N_Schwelle 50, 100, 150, 300 and 500. An empty
  // optional means ParseNumbers rejected the value.
  const std::optional<std::vector<std::int32_t>> thresholds = ParseNumbers(value, kThresholds);
  if (!thresholds) {
    // PrintableName keeps the echoed value displayable, whatever the command line held.
    return "--schwellen braucht fünf ganze Zahlen, durch Kommas getrennt: \"" + PrintableName(value) + "\"";
  }
  std::copy(thresholds->begin(), thresholds->end(), s.N_Schwelle.begin());
  return "";
}

void CountPeriod(Platform& platform, Console& console, Pluvcount& s) {
  // Per threshold and cell: the hours that reached the threshold.
  CountGrids Haeufigkeit(s.N_Schwelle);
  RwReader f(platform);
  // The second callback hands the reader the next file name ahead of its turn and returns the
  // reader's answer.
  EnumerateHourlyProducts(console, platform, s.period, s.paths.Pfad,
                          [&](const std::string& DateiName, std::string_view) {
                            ReadRwProduct(f, DateiName, [&](const RwCells& cells) {
                              // CountCells begins a new product when a run starts at cell 0. Each
                              // hourly file therefore adds at most one to a cell's count per
                              // threshold.
                              Haeufigkeit.CountCells(cells);
                            });
                          },
                          [&](const std::string& next) { return f.ReadAhead(next); });

  // The period's date parts are needed only for the output file names.
  s.A = FormatDateParts(s.period.datumZeitstart);
  s.E = FormatDateParts(s.period.datumZeitende);
  // One writer is reused for all five rasters, opened, written and closed in that order per
  // threshold.
  RasterWriter fi(platform);
  for (int t = 0; t < kThresholds; ++t) {
    s.N_SchwelleStr[t] = ThresholdNameText(s.N_Schwelle[t]);
    s.NameDatei = s.paths.ZielPfad + "Haeufigkeit_" + PeriodNameText(s.A, s.E) + "_" +
                  s.N_SchwelleStr[t] + ".asc";
    console.WriteLine("Ausgabe Haeufigkeit: " + s.NameDatei);
    fi.OpenRaster(s.NameDatei, kNoDataSums);
    // The first call folds the remaining 8-bit counts into the 32-bit totals; the later calls
    // return the totals directly.
    fi.WriteRasterCells(Haeufigkeit.Haeufigkeit(t));
    fi.CloseRaster();
    WriteProjectionFile(platform, s.NameDatei);
  }
}

}  // namespace

int RunPluvcount(Platform& platform, const std::vector<std::string>& args) {
  // `s` outlives all three callbacks, which capture it by reference.
  Pluvcount s;
  return RunPeriodTool(platform, args, Usage(), kOptions, kStartBlock, s,
                       [&](const CommandLine& line) { return TakeThresholds(line, s); },
                       [&](Console& console) { AskQuestions(platform, console, s); },
                       [&](Console& console) { CountPeriod(platform, console, s); });
}

}  // namespace pluv
