// The command line of the four tools and of rwgen end to end: --help and -h
// (and /? on Windows) show the usage on standard output, with both forms of
// a call; a call the program does not understand is told with the usage on
// standard error. (The tools' options themselves: options_test.cc.)
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"
#include "target.h"

namespace pluv {
namespace {

// The status line that ends each tool's usage.
const std::string kStatus =
    "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.";

// What the usage of a period tool says of its options, the rows of its own
// (`own`, each a line) among those of all.
std::string PeriodOptions(const std::string& tool, const std::vector<std::string>& own) {
  // The shared text comes first, then the tool's own rows, then the two path rows and an empty
  // line. A change to the tools' shared period text is made here once.
  std::string text = Lines({
      "Mit Optionen fragt " + tool + " nicht und rechnet wie der Dialog mit dem Tag",
      "nach --bis als End-Datum: dieselben Dateien unter denselben Namen.",
      "  --von, --bis  der erste und der letzte Tag, beide gelesen (JJJJ-MM-TT)",
  });
  // Own rows end in "\r\n", as the complaint line before the usage does in the error checks.
  for (const std::string& row : own) text += row + "\r\n";
  return text + Lines({
                    "  DATENPFAD     der Daten-Pfad für RW-Dateien, endet mit \"" + TargetSeparator() + "\"",
                    "  ZIELPFAD      der Daten-Pfad für Ergebnis-Datei, endet mit \"" + TargetSeparator() + "\"",
                    "",
                });
}

// Expected usages are written out whole and compared byte for byte, so any change to a tool's
// usage text must be repeated here.
std::string PluvconvUsage() {
  return Lines({
      "Aufruf: pluvconv             (fragt auf der Konsole)",
      "        pluvconv < konv.txt  (liest die Antworten aus der Datei)",
      "        pluvconv [--ziel ORDNER] PRODUKT...",
      "",
      "Wandelt RW-Produkte des Arbeitsordners (raa01-rw_10000-JJMMTTHHmm-dwd---bin,",
      "auch als .gz) in ASCII-Raster für ArcGIS um (…-dwd---asc.asc und .prj).",
      "Fragt je Produkt nach Jahr, Monat, Tag, Stunde und Minute, jede Antwort",
      "zweistellig (14 für 2014, 08 für August), dann nach dem nächsten Produkt,",
      "bis die Eingabe endet; eines, das es nicht gibt, wird neu erfragt.",
      "",
      "Mit Optionen fragt pluvconv nicht und wandelt die genannten Produkte um, jedes",
      "wie der Dialog; die Raster kommen in ORDNER, sonst neben jedes Produkt.",
      "  --ziel ORDNER  der Ordner der Raster, endet mit \"" + TargetSeparator() + "\"",
      "  PRODUKT        eine Datei …-dwd---bin oder …-dwd---bin.gz, mit ihrem Pfad",
      "",
      "Beispiel konv.txt (3.8.2014 09:50 Uhr und 10.8.2014 20:50 Uhr):",
      "14", "08", "03", "09", "50", "14", "08", "10", "20", "50",
      "Dasselbe mit Optionen:",
      "pluvconv --ziel " + Native("raster/") + " raa01-rw_10000-1408030950-dwd---bin "
          "raa01-rw_10000-1408102050-dwd---bin.gz",
      "",
      kStatus,
  });
}

// pluvaccum has no options of its own, so only the shared rows stand between its text and its
// example.
std::string PluvaccumUsage() {
  return Lines({
      "Aufruf: pluvaccum              (fragt auf der Konsole)",
      "        pluvaccum < summe.txt  (liest die Antworten aus der Datei)",
      "        pluvaccum --von JJJJ-MM-TT --bis JJJJ-MM-TT DATENPFAD ZIELPFAD",
      "",
      "Summiert den Niederschlag jeder Zelle über einen Zeitraum von Tagen zu einem",
      "ASCII-Raster Summe_<Start>_<Ende>.asc (und .prj), in 1/10 mm. Fragt nach",
      "Start- und End-Datum (je Jahr vierstellig, Monat, Tag; der End-Tag zählt nicht",
      "mehr), dem Daten-Pfad für RW-Dateien und dem Daten-Pfad für Ergebnis-Datei",
      "(leer: der Arbeitsordner).",
      "",
  }) + PeriodOptions("pluvaccum", {}) + Lines({
      "Beispiel summe.txt (Juni 2016; die Pfade enden mit \"" + TargetSeparator() + "\"):",
      "2016", "6", "1", "2016", "7", "1", Native("/archiv/rw/"), Native("/archiv/ergebnisse/"),
      "Dasselbe mit Optionen:",
      "pluvaccum --von 2016-06-01 --bis 2016-06-30 " + Native("/archiv/rw/ /archiv/ergebnisse/"),
      "",
      kStatus,
  });
}

// pluvcount's own row names the five thresholds, and its example answers put them after the dates.
std::string PluvcountUsage() {
  return Lines({
      "Aufruf: pluvcount                    (fragt auf der Konsole)",
      "        pluvcount < haeufigkeit.txt  (liest die Antworten aus der Datei)",
      "        pluvcount --von JJJJ-MM-TT --bis JJJJ-MM-TT --schwellen T1,T2,T3,T4,T5",
      "                  DATENPFAD ZIELPFAD",
      "",
      "Zählt je Zelle die Stunden eines Zeitraums von Tagen, die fünf Schwellen",
      "erreichten: fünf ASCII-Raster Haeufigkeit_<Start>_<Ende>_<Schwelle>.asc.",
      "Fragt nach Start- und End-Datum (je Jahr vierstellig, Monat, Tag; der End-Tag",
      "zählt nicht mehr), den fünf Schwellen in 1/10 mm, dem Daten-Pfad für RW-Dateien",
      "und dem Daten-Pfad für Ergebnis-Datei (leer: der Arbeitsordner).",
      "",
  }) + PeriodOptions("pluvcount", {"  --schwellen   die fünf Schwellen in 1/10 mm, durch Kommas getrennt"}) + Lines({
      "Beispiel haeufigkeit.txt (Juni 2016, 5 bis 50 mm; die Pfade enden mit \"" +
          TargetSeparator() + "\"):",
      "2016", "6", "1", "2016", "7", "1", "50", "100", "150", "300", "500",
      Native("/archiv/rw/"), Native("/archiv/ergebnisse/"),
      "Dasselbe mit Optionen:",
      "pluvcount --von 2016-06-01 --bis 2016-06-30 --schwellen 50,100,150,300,500 " +
          Native("/archiv/rw/ /archiv/ergebnisse/"),
      "",
      kStatus,
  });
}

// Matches Usage() in pluvscan.cc line for line. Paths are built with TargetSeparator and Native
// where the tool uses kDirSeparator and SystemPath.
std::string PluvscanUsage() {
  return Lines({
      "Aufruf: pluvscan                  (fragt auf der Konsole)",
      "        pluvscan < ueberschr.txt  (liest die Antworten aus der Datei)",
      "        pluvscan --von JJJJ-MM-TT --bis JJJJ-MM-TT --schwelle T",
      "                 [--fenster XMIN,XMAX,YMIN,YMAX] DATENPFAD ZIELPFAD",
      "",
      "Listet jede Stunde, in der eine Zelle eines Fensters eine Schwelle erreichte,",
      "in Ueberschr_<Start>_<Ende>_<Schwelle>.txt. Fragt nach Start- und End-Datum",
      "(je Jahr vierstellig, Monat, Tag; der End-Tag zählt nicht mehr), der",
      "Schwelle in 1/10 mm, dem Fenster X_min, X_max, Y_min, Y_max (1 bis 900), dem",
      "Daten-Pfad für RW-Dateien und dem Daten-Pfad für Ergebnis-Datei.",
      "",
  }) + PeriodOptions("pluvscan", {"  --schwelle    die Schwelle in 1/10 mm", "  --fenster     X_min, X_max, Y_min, Y_max, je 1 bis 900 (Vorgabe 1,900,1,900)"}) + Lines({
      "Beispiel ueberschr.txt (Juni 2016, 15 mm, Hessen; die Pfade enden mit \"" +
          TargetSeparator() + "\"):",
      "2016", "6", "1", "2016", "7", "1", "150", "352", "543", "259", "529",
      Native("/archiv/rw/"), Native("/archiv/ergebnisse/"),
      "Dasselbe mit Optionen:",
      "pluvscan --von 2016-06-01 --bis 2016-06-30 --schwelle 150 --fenster 352,543,259,529 " +
          Native("/archiv/rw/ /archiv/ergebnisse/"),
      "",
      kStatus,
  });
}

// The rows under RWGEN_DELIVERY must be compiled the same way here as in rwgen, or the comparison
// of usages fails.
std::string RwgenUsage() {
  return Lines({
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
  });
}

// A program under test, its expected usage and the way to build its expected complaint for one
// argument.
struct Program {
  std::string name;
  std::string usage;
  // The complaint about the single argument `arg` (shown as `shown`), which it does not take.
  std::string (*complaint)(const std::string& name, const std::string& arg, const std::string& shown);
};

// An option the tool does not know, or an operand without the options a
// period tool needs.
std::string PeriodToolComplaint(const std::string& name, const std::string& arg, const std::string&) {
  // An argument of two or more characters that starts with '-' is an unknown option, so "--hilfe"
  // gives "unbekannte Option --hilfe". "x", "" and "-" count as operands and give "--von und --bis
  // fehlen".
  if (arg.size() > 1 && arg[0] == '-') return name + ": unbekannte Option " + arg;
  return name + ": --von und --bis fehlen";
}
// pluvconv takes an operand for a product's name.
std::string PluvconvComplaint(const std::string& name, const std::string& arg, const std::string& shown) {
  if (arg.size() > 1 && arg[0] == '-') return name + ": unbekannte Option " + arg;
  // Any other argument is taken as a product name that lacks the needed ending.
  return name + ": PRODUKT braucht einen Namen auf -dwd---bin oder -dwd---bin.gz: \"" + shown + "\"";
}
// rwgen reads its first argument as a command, so every wrong single argument is an unknown
// command.
std::string UnknownCommand(const std::string& name, const std::string& arg, const std::string&) {
  return name + ": unbekannter Befehl " + arg;
}

const std::vector<Program>& Programs() {
  // Built once on first use; the usages are computed then and shared by all tests.
  static const std::vector<Program> programs = {
      {"pluvconv", PluvconvUsage(), PluvconvComplaint},
      {"pluvaccum", PluvaccumUsage(), PeriodToolComplaint},
      {"pluvcount", PluvcountUsage(), PeriodToolComplaint},
      {"pluvscan", PluvscanUsage(), PeriodToolComplaint},
      {"rwgen", RwgenUsage(), UnknownCommand},
  };
  return programs;
}

// Runs the built programs and checks their status, standard output and standard error.
class CommandLine : public testing::Test {
 protected:
  // Runs `program` with `args`, an answer file on standard input that would
  // run a whole dialogue: a program that answers its command line reads none of it.
  RunResult Call(const std::string& program, const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    // The answers give a period from 2016-6-1 to 2016-6-2 and two empty paths. A program that
    // wrongly ran its dialogue would read them, and FolderIsEmpty would then show what it made.
    RunResult run = RunProgram(program, dir_.path(), "2016\n6\n1\n2016\n6\n2\n\n\n", options);
    // These are EXPECTs, not ASSERTs: a hang or a signal is reported, and the result is still
    // returned for the caller's checks.
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    return run;
  }
  // Nothing was made in the working folder.
  bool FolderIsEmpty() { return std::filesystem::is_empty(dir_.path()); }

  // The folder the programs run in; each test gets a new fixture and so its own folder.
  TempDir dir_;
};

TEST_F(CommandLine, HelpOptionsShowTheUsageOnStandardOutput) {
  std::vector<std::string> options = {"--help", "-h"};
  // "/?" is a help option only on Windows.
  if (TargetIsWindows()) options.push_back("/?");
  for (const Program& program : Programs()) {
    for (const std::string& option : options) {
      RunResult run = Call(program.name, {option});
      EXPECT_EQ(run.status, 0) << program.name << " " << option;
      EXPECT_EQ(run.output, program.usage) << program.name << " " << option;
      EXPECT_EQ(run.errors, "") << program.name << " " << option;
    }
    // Checked once after all the options of a program, so a file made by any of its calls shows.
    EXPECT_TRUE(FolderIsEmpty()) << program.name;
  }
}

TEST_F(CommandLine, WrongCallTellsWhatIsWrongAndTheUsageOnStandardError) {
  // "/?" asks for help on Windows only; elsewhere it is an argument like any other.
  std::vector<std::string> wrong = {"x", "--hilfe", "-H"};
  // Elsewhere, "/?" must be refused like any other argument.
  if (!TargetIsWindows()) wrong.push_back("/?");
  for (const Program& program : Programs()) {
    for (const std::string& arg : wrong) {
      RunResult run = Call(program.name, {arg});
      // Status 2 marks a wrong call, as kStatus says.
      EXPECT_EQ(run.status, 2) << program.name << " " << arg;
      EXPECT_EQ(run.output, "") << program.name << " " << arg;
      // The complaint, one line end and then the whole usage. arg also serves as its shown form,
      // since none of these arguments holds a character to escape.
      EXPECT_EQ(run.errors, program.complaint(program.name, arg, arg) + "\r\n" + program.usage)
          << program.name << " " << arg;
    }
    EXPECT_TRUE(FolderIsEmpty()) << program.name;
  }
}

// Arguments that are not the tools' options are refused, never ignored (a
// help option beside them asks for the usage, as in every program of the
// family). A complaint shows an argument as typed, umlauts included, and a
// control character as \xHH.
TEST_F(CommandLine, ToolsRefuseArgumentsThatAreNotTheirOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // A complaint names only the first argument: with "summe.txt" and "2016" it names "summe.txt".
  // The empty argument counts as an operand, and the tab is shown escaped.
  const Case cases[] = {
      {{"summe.txt", "2016"}, "summe.txt"},
      {{"Grüße"}, "Grüße"},
      {{""}, ""},
      {{"a\tb"}, "a\\x09b"},
  };
  for (const Program& program : Programs()) {
    // rwgen answers these with its own complaints, tested below.
    if (program.name == "rwgen") continue;
    for (const Case& c : cases) {
      RunResult run = Call(program.name, c.args);
      EXPECT_EQ(run.status, 2) << program.name << " " << c.shown;
      EXPECT_EQ(run.output, "") << program.name << " " << c.shown;
      // c.args[0] decides the complaint, and c.shown is how the message must print it.
      EXPECT_EQ(run.errors, program.complaint(program.name, c.args[0], c.shown) + "\r\n" + program.usage)
          << program.name << " " << c.shown;
    }
    // A help option wins over the other arguments, whether it comes first or last.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help", "summe.txt"},
                                                std::vector<std::string>{"2016", "-h"}}) {
      RunResult run = Call(program.name, args);
      // Help beats the refusal: status 0, the usage on standard output and nothing on standard
      // error.
      EXPECT_EQ(run.status, 0) << program.name << " " << args[0];
      EXPECT_EQ(run.output, program.usage) << program.name << " " << args[0];
      EXPECT_EQ(run.errors, "") << program.name << " " << args[0];
    }
  }
}

// rwgen's own complaints name what is missing or unknown in its commands.
TEST_F(CommandLine, RwgenComplaints) {
  // Each case pairs the arguments with the message rwgen prints after "rwgen: ".
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "kein Befehl"},
      {{"product"}, "product braucht eine DATEI"},
      {{"product", "p", "--colour"}, "unbekannte Option --colour"},
      {{"product", "p", "--pattern", "snow"}, "unbekanntes Muster snow"},
      {{"product", "p", "--stamp"}, "--stamp braucht einen Wert"},
      {{"tree", "t", "--days", "2"}, "tree braucht --start JJJJ-MM-TT und --days N"},
      {{"tree", "t", "--start", "2016-06-01", "--days", "1", "--missing", "x"}, "falsche Stunde x"},
      {{"no-header-end", "f"}, "no-header-end braucht DATEI BYTES"},
      // Numbers and stamps that are none, or out of range, are wrong calls too.
      {{"no-header-end", "f", "-1"}, "BYTES braucht eine Zahl von 1 bis 67108864: -1"},
      {{"no-header-end", "f", "abc"}, "BYTES braucht eine Zahl von 1 bis 67108864: abc"},
      {{"product", "p", "--stamp", "1613011250"}, "--stamp braucht JJMMTTHHmm, eine echte Zeit: 1613011250"},
      {{"product", "p", "--stamp", "abc"}, "--stamp braucht JJMMTTHHmm, eine echte Zeit: abc"},
      {{"product", "p", "--hour", "abc"}, "--hour braucht eine Zahl von 0 bis 1000000: abc"},
      {{"product", "p", "--truncate", "-5"}, "--truncate braucht eine Zahl von 0 bis 67108864: -5"},
      {{"tree", "t", "--start", "2016-06-01", "--days", "abc"}, "--days braucht eine Zahl von 0 bis 36600: abc"},
      {{"tree", "t", "--start", "2016-06-01", "--days", "1", "--missing", "0:24"}, "S braucht eine Zahl von 0 bis 23: 24"},
  };
  for (const auto& [args, complaint] : cases) {
    RunResult run = Call("rwgen", args);
    EXPECT_EQ(run.status, 2) << complaint;
    EXPECT_EQ(run.output, "") << complaint;
    EXPECT_EQ(run.errors, "rwgen: " + complaint + "\r\n" + RwgenUsage()) << complaint;
  }
  // No refused call made a file.
  EXPECT_TRUE(FolderIsEmpty());
  // A help option anywhere among a command's arguments shows the usage, and makes nothing.
  RunResult help = Call("rwgen", {"product", "p", "-h"});
  // Status 0 even though the help option follows a command and its file.
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, RwgenUsage());
  EXPECT_TRUE(FolderIsEmpty());
}

}  // namespace
}  // namespace pluv
