/*
 * Runs pluvaccum through RunPeriodTool, which handles help, options and the start block, then
 * calls two steps in turn. AskQuestions fills the period and paths of a Pluvaccum state. SumPeriod
 * reads each hourly RW product of that period into the state's SumGrid, then writes the sums as
 * one ASCII raster with its projection file. Both steps share the state, so the period and paths
 * must be set before the summing starts.
 */
#include "pluvaccum/pluvaccum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/period.h"
#include "common/projection.h"
#include "common/raster.h"
#include "common/run_frame.h"
#include "common/rw_product.h"
#include "common/usage.h"
#include "pluvaccum/summing.h"

namespace pluv {

namespace {

// The lines shown at the start of a run; the last one is blank.
const StartBlock kStartBlock{{
    "Aufsummieren von 1h-RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)",
    " ",
}};

// What pluvaccum --help shows.
ToolUsage Usage() {
  return {
      "pluvaccum",
      "summe.txt",
      {
          "Summiert den Niederschlag jeder Zelle über einen Zeitraum von Tagen zu einem",
          "ASCII-Raster Summe_<Start>_<Ende>.asc (und .prj), in 1/10 mm. Fragt nach",
          "Start- und End-Datum (je Jahr vierstellig, Monat, Tag; der End-Tag zählt nicht",
          "mehr), dem Daten-Pfad für RW-Dateien und dem Daten-Pfad für Ergebnis-Datei",
          "(leer: der Arbeitsordner).",
      },
      {"--von JJJJ-MM-TT --bis JJJJ-MM-TT DATENPFAD ZIELPFAD"},
      PeriodOptionsAbout("pluvaccum"),
      PeriodOptionRows(),
      std::string("Juni 2016; die Pfade enden mit \"") + kDirSeparator + "\"",
      {"2016", "6", "1", "2016", "7", "1", SystemPath("/archiv/rw/"),
       SystemPath("/archiv/ergebnisse/")},
      "--von 2016-06-01 --bis 2016-06-30 " + SystemPath("/archiv/rw/ /archiv/ergebnisse/"),
  };
}

// The state of a run.
struct Pluvaccum : PeriodAnswers {
  // Filled only after summing, from the period's start and end, to build the raster's name.
  DateParts A, E;  // A_Jahr, A_Monat, A_Tag and E_Jahr, E_Monat, E_Tag
  // The sum of every cell in tenths of a millimetre. Whole numbers: 64-bit
  // integers hold them exactly, as the sums of 64-bit floating-point
  // numbers would.
  SumGrid Summe;
  std::string NameDatei;
};

// The dialogue: the period and the paths.
void AskQuestions(Platform& platform, Console& console, Pluvaccum& s) {
  s.period = ReadPeriod(console, platform,
                        "Ab welchem Start-Datum (TT.MM.JJJJ) möchten Sie die Summe bilden?",
                        "Bis zu welchem End-Datum (TT.MM.JJJJ) möchten Sie die Summe bilden?");
  s.paths = ReadPaths(console);
}

void SumPeriod(Platform& platform, Console& console, Pluvaccum& s) {
  RwReader f(platform);
  // Each product found is read whole into the running sums through the one reader. The last
  // callback hands the next product's name to ReadAhead.
  EnumerateHourlyProducts(console, platform, s.period, s.paths.Pfad,
                          [&](const std::string& DateiName, std::string_view) {
                            ReadRwProduct(f, DateiName, [&](const RwCells& cells) {
                              s.Summe.AddCells(cells);
                            });
                          },
                          [&](const std::string& next) { return f.ReadAhead(next); });

  s.A = FormatDateParts(s.period.datumZeitstart);
  s.E = FormatDateParts(s.period.datumZeitende);
  // ZielPfad is joined as given, so it must carry its own trailing separator. An empty one leaves
  // the raster in the working folder.
  s.NameDatei = s.paths.ZielPfad + "Summe_" + PeriodNameText(s.A, s.E) + ".asc";
  console.WriteLine("Ausgabe Summe: " + s.NameDatei);
  RasterWriter fi(platform);
  fi.OpenRaster(s.NameDatei, kNoDataSums);
  // Summe() first settles the pending partial sums, so it must come after the last product is
  // read.
  fi.WriteRasterCells(s.Summe.Summe());
  fi.CloseRaster();
  WriteProjectionFile(platform, s.NameDatei);
}

}  // namespace

int RunPluvaccum(Platform& platform, const std::vector<std::string>& args) {
  Pluvaccum s;
  return RunPeriodTool(platform, args, Usage(), kPeriodOptions, kStartBlock, s, nullptr,
                       [&](Console& console) { AskQuestions(platform, console, s); },
                       [&](Console& console) { SumPeriod(platform, console, s); });
}

}  // namespace pluv
