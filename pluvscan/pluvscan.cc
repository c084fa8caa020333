/*
 * Searches the RW products of a period for hours in which a cell of a window reached a threshold,
 * and lists the hits in a text file. RunPluvscan hands RunPeriodTool three callbacks that share
 * one Pluvscan state. TakeThresholdAndWindow fills that state from options, and AskQuestions fills
 * it from the dialogue. ScanPeriod reads it to name the list, walk the hourly products and pass
 * each product's cells to ScanCells. If the search fails, the hits gathered so far are flushed
 * before the failure is passed on.
 */
#include "pluvscan/pluvscan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/output_file.h"
#include "common/period.h"
#include "common/printable_name.h"
#include "common/run_frame.h"
#include "common/rw_product.h"
#include "common/usage.h"
#include "pluvscan/scanning.h"

namespace pluv {

namespace {

const StartBlock kStartBlock{{
    "Suchen nach Überschreitungen einer N-Schwelle aus RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Textdatei (Version: 09.2016.2)",
    " ",
}};

// What pluvscan --help shows.
ToolUsage Usage() {
  // The example answers follow the dialogue's order: start date, end date, threshold, the four
  // window bounds, then the two paths.
  return {
      "pluvscan",
      "ueberschr.txt",
      {
          "Listet jede Stunde, in der eine Zelle eines Fensters eine Schwelle erreichte,",
          "in Ueberschr_<Start>_<Ende>_<Schwelle>.txt. Fragt nach Start- und End-Datum",
          "(je Jahr vierstellig, Monat, Tag; der End-Tag zählt nicht mehr), der",
          "Schwelle in 1/10 mm, dem Fenster X_min, X_max, Y_min, Y_max (1 bis 900), dem",
          "Daten-Pfad für RW-Dateien und dem Daten-Pfad für Ergebnis-Datei.",
      },
      {"--von JJJJ-MM-TT --bis JJJJ-MM-TT --schwelle T", "[--fenster XMIN,XMAX,YMIN,YMAX] DATENPFAD ZIELPFAD"},
      PeriodOptionsAbout("pluvscan"),
      PeriodOptionRows({{"--schwelle", "die Schwelle in 1/10 mm"},
                        {"--fenster", "X_min, X_max, Y_min, Y_max, je 1 bis 900 (Vorgabe 1,900,1,900)"}}),
      std::string("Juni 2016, 15 mm, Hessen; die Pfade enden mit \"") + kDirSeparator + "\"",
      {"2016", "6", "1", "2016", "7", "1", "150", "352", "543", "259", "529",
       SystemPath("/archiv/rw/"), SystemPath("/archiv/ergebnisse/")},
      "--von 2016-06-01 --bis 2016-06-30 --schwelle 150 --fenster 352,543,259,529 " +
          SystemPath("/archiv/rw/ /archiv/ergebnisse/"),
  };
}

// The options of a call: the period's, the threshold and the window.
constexpr KnownOption kOptions[] = {kPeriodOptions[0], kPeriodOptions[1], {"--schwelle"}, {"--fenster"}};

// The buffer size of the hit list's OutputFile.
constexpr std::size_t kListBuffer = 256 * 1024;

// The state of a run.
struct Pluvscan : PeriodAnswers {
  // The threshold in tenths of a millimetre; N_Schwelle_Str holds its text for the file name.
  std::int32_t N_Schwelle = 0;
  std::string N_Schwelle_Str;
  Window window;  // X_min, X_max, Y_min, Y_max
  DateParts A, E;  // A_Jahr, A_Monat, A_Tag and E_Jahr, E_Monat, E_Tag
  std::string NameDatei;
};

// Asks `prompt` until the answer lies in 1 to 900; fails when the input ends.
std::int32_t ReadWindowBound(Console& console, std::string_view prompt) {
  for (;;) {
    console.WritePrompt(prompt);
    const std::int32_t bound = console.ReadNumberAnswer(AtEndOfInput::kFail);
    // Only an answer from 1 to kGridSize is kept; anything else asks again.
    if (bound >= 1 && bound <= kGridSize) return bound;
  }
}

// The dialogue: the period, the threshold, the window, the paths.
void AskQuestions(Platform& platform, Console& console, Pluvscan& s) {
  s.period = ReadPeriod(
      console, platform,
      "Ab welchem Start-Datum (TT.MM.JJJJ) möchten Sie Überschreitungen suchen?",
      "Bis zu welchem End-Datum (TT.MM.JJJJ) möchten Sie Überschreitungen suchen?");
  console.WritePrompt("N_Schwelle (10-tel mm): ");
  s.N_Schwelle = console.ReadNumberAnswer();
  console.WriteBlankLine();
  console.WriteLine("Eingabe des Suchbereichs innerhalb des RADOLAN_Rasters (900x900 km)");
  console.WriteLine("z.B. RADOLAN_Rahmen für die Fläche des Landes HESSEN");
  console.WriteLine("X_min=352 km ; X_max=543 km/ Y_min=259 km; Y_max=529 km");
  console.WriteBlankLine();
  // The bounds are asked in the order X_min, X_max, Y_min, Y_max, and each is checked on its own.
  s.window.X_min = ReadWindowBound(console, "X_min [km]: ");
  s.window.X_max = ReadWindowBound(console, "X_max [km]: ");
  s.window.Y_min = ReadWindowBound(console, "Y_min [km]: ");
  s.window.Y_max = ReadWindowBound(console, "Y_max [km]: ");
  console.WriteBlankLine();
  s.paths = ReadPaths(console);
}

// The threshold and the window given as options; a complaint, or "".
std::string TakeThresholdAndWindow(const CommandLine& line, Pluvscan& s) {
  // An empty return means the options were accepted.
  if (!line.Has("--schwelle")) return "--schwelle fehlt";
  const std::string& threshold = line.Value("--schwelle");
  const std::optional<std::vector<std::int32_t>> N_Schwelle = ParseNumbers(threshold, 1);
  if (!N_Schwelle) return "--schwelle braucht eine ganze Zahl: \"" + PrintableName(threshold) + "\"";
  s.N_Schwelle = N_Schwelle->front();
  if (!line.Has("--fenster")) return "";  // the whole grid
  // The window's bounds as the dialogue takes them: each from 1 to 900.
  const std::string& window = line.Value("--fenster");
  const std::optional<std::vector<std::int32_t>> bounds = ParseNumbers(window, 4);
  // A single bound outside 1 to kGridSize refuses the whole option.
  if (!bounds || std::any_of(bounds->begin(), bounds->end(),
                             [](std::int32_t bound) { return bound < 1 || bound > kGridSize; })) {
    return "--fenster braucht vier ganze Zahlen von 1 bis " + std::to_string(kGridSize) +
           ", durch Kommas getrennt: \"" + PrintableName(window) + "\"";
  }
  s.window = Window{(*bounds)[0], (*bounds)[1], (*bounds)[2], (*bounds)[3]};
  return "";
}

void ScanPeriod(Platform& platform, Console& console, Pluvscan& s) {
  s.A = FormatDateParts(s.period.datumZeitstart);
  s.E = FormatDateParts(s.period.datumZeitende);
  s.N_Schwelle_Str = ThresholdNameText(s.N_Schwelle);
  // The list lands in ZielPfad as Ueberschr_<period>_<threshold>.txt.
  s.NameDatei = s.paths.ZielPfad + "Ueberschr_" + PeriodNameText(s.A, s.E) + "_" +
                s.N_Schwelle_Str + ".txt";
  console.WriteLine("Ausgabe Überschreitungen: " + s.NameDatei);
  // The list is created before the first product is read.
  OutputFile fi_Extrem(platform, kListBuffer);
  fi_Extrem.Create(s.NameDatei);

  // One reader serves every hour, and it is also handed each next product's name through
  // ReadAhead.
  RwReader f(platform);
  try {
    EnumerateHourlyProducts(console, platform, s.period, s.paths.Pfad,
                            [&](const std::string& DateiName, std::string_view DateiName_Extrem) {
                              ReadRwProduct(f, DateiName, [&](const RwCells& cells) {
                                ScanCells(cells, s.window, s.N_Schwelle, DateiName_Extrem,
                                          fi_Extrem);
                              });
                            },
                            [&](const std::string& next) { return f.ReadAhead(next); });
  } catch (...) {
    // Whatever ends the search, the hits found before it stay in the list.
    try {
      // Flush sits in its own try so that a failing flush does not replace the error being
      // rethrown.
      fi_Extrem.Flush();
    } catch (const Exception&) {
    }
    throw;
  }
  // Close is reached only when the search ends normally.
  fi_Extrem.Close();
}

}  // namespace

int RunPluvscan(Platform& platform, const std::vector<std::string>& args) {
  // s outlives all three callbacks, which hold it by reference.
  Pluvscan s;
  return RunPeriodTool(platform, args, Usage(), kOptions, kStartBlock, s,
                       [&](const CommandLine& line) { return TakeThresholdAndWindow(line, s); },
                       [&](Console& console) { AskQuestions(platform, console, s); },
                       [&](Console& console) { ScanPeriod(platform, console, s); });
}

}  // namespace pluv
