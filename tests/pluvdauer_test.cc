// pluvdauer end to end: the command line and the dialogue, the walk over the
// hours, the rasters of maxima, their times and the events, checked against
// the model of windows written in tests/windows_model.h.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "period_tools.h"
#include "windows_model.h"

namespace pluv {
namespace {

const std::string kTitle = Lines({
    "Starkregen über Dauerstufen aus 1h-RADOLAN RW binär Dateien",
    "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 12.2026.1)",
    " ",
});

std::string Usage() {
  return Lines({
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
      "                       (Vorgabe: 1,2,3,4,6,9,12,18,24,48,72)",
      "  --schwellen D:T,...  T in 1/10 mm (0 bis 999999) für die Dauerstufe D,",
      "                       höchstens 10; unwetter steht für die Unwetter-Kriterien",
      "                       des DWD, 1:251,6:351,12:401,24:501,48:601,72:901",
      "  --von, --bis         der erste und der letzte Tag",
      "Die Pfade enden mit \"" + TargetSeparator() + "\".",
      "",
      "Der Dialog fragt nach Start- und End-Datum (je Jahr vierstellig, Monat, Tag;",
      "der End-Tag zählt mit), den Dauerstufen (leer: die Vorgabe), den Schwellen",
      "(leer: keine), dem Daten-Pfad für RW-Dateien und dem für Ergebnis-Datei.",
      "",
      "Beispiel: pluvdauer --schwellen unwetter --von 2016-06-01 --bis 2016-06-30",
      "          " + Native("/archiv/rw/") + " " + Native("/archiv/ergebnisse/"),
      "",
      "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.",
  });
}

// The period summary of the command line and the dialogue.
std::string Summary(int from_day, int to_day, int days) {
  return "Betrachteter Zeitraum:\r\n  von Datum: " + TargetDate(2016, 6, from_day) +
         "\r\n  bis Datum: " + TargetDate(2016, 6, to_day) + "\r\nAnzahl Tage: " + std::to_string(days) + "\r\n \r\n";
}

// The stamp JJJJMMTTHH of hour h of a period from 1 June 2016 on.
std::int64_t Stamp(std::int64_t h) { return 2016060000 + (1 + h / 24) * 100 + h % 24; }

// The cells of the trees below fall into classes by column and row; each
// class has its own cell word in each hour.
enum Class { kDry, kNoData, kLongStorm, kShowers, kReadingOne, kTwoStorms, kTie, kClasses };

Class ClassOf(int x, int y) { return static_cast<Class>((x + 2 * y) % kClasses); }

std::uint16_t ClassWord(int h, Class c) {
  switch (c) {
    case kDry: return 0;
    case kNoData: return rwgen::kNoData;
    case kLongStorm: return h >= 12 && h < 20 ? 80 : 0;  // 8 hours, longer than 3
    case kShowers: {
      // Rain in one hour of three, and clutter (reading 100) in hour 20.
      if (h == 20) return 0x4000 | 50;
      const std::uint32_t n = rwgen::Hash(static_cast<std::uint32_t>(h), 5, 9);
      return static_cast<std::uint16_t>(n % 3 == 0 ? n / 3 % 200 : 0);
    }
    case kReadingOne: return static_cast<std::uint16_t>(0x1000 | (h % 5) * 30);
    case kTwoStorms: return (h == 5 || h == 6 || h == 33 || h == 34) ? 150 : 0;
    case kTie: return (h == 2 || h == 40) ? 100 : 0;
    default: return 0;
  }
}

// A tree under data/: hour by hour from 1 June 2016, the product of minute
// 50, of minute 45 only, kept with gzip, or none.
class PluvdauerTest : public PeriodToolTest {
 protected:
  struct Tree {
    int hours = 0;
    std::set<int> missing, only45, packed;
  };

  void Lay(const Tree& tree, const std::function<std::uint16_t(int h, int x, int y)>& word) {
    tree_ = tree;
    for (int h = 0; h < tree.hours; ++h) {
      if (tree.missing.count(h)) continue;
      const int day = 1 + h / 24, hour = h % 24, minute = tree.only45.count(h) ? 45 : 50;
      const std::string bytes = rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, day, hour, minute)),
                                               [&](int x, int y) { return word(h, x, y); });
      const std::string name = DayDir(2016, 6) + rwgen::ProductName(2016, 6, day, hour, minute);
      std::filesystem::create_directories(DayDir(2016, 6));
      if (tree.packed.count(h)) {
        rwgen::WriteFile(name + ".gz", h % 2 ? rwgen::GzipMembers(bytes, 700'001) : rwgen::GzipMember(bytes));
      } else {
        rwgen::WriteFile(name, bytes);
      }
    }
  }

  // The lines of the walk over the tree's days.
  std::string WalkLines(int days) const {
    std::string lines;
    for (int day = 0; day < days; ++day) {
      std::map<int, int> found;
      for (int hour = 0; hour < 24; ++hour) {
        const int h = 24 * day + hour;
        if (h < tree_.hours && !tree_.missing.count(h)) found[hour] = tree_.only45.count(h) ? 45 : 50;
      }
      lines += DayLines("data/", 2016, 6, 1 + day, found);
    }
    for (const int h : tree_.packed) {
      const std::string name = rwgen::ProductName(2016, 6, 1 + h / 24, h % 24, tree_.only45.count(h) ? 45 : 50);
      lines.replace(lines.find(name) + name.size(), 0, ".gz");
    }
    return lines;
  }

  // The expected raster of a value per class.
  static std::string ClassRaster(const std::function<std::int64_t(Class)>& value) {
    std::int64_t values[kClasses];
    for (int c = 0; c < kClasses; ++c) values[c] = value(static_cast<Class>(c));
    return ExpectedRaster("NODATA_VALUE -1", [&](int x, int y) { return values[ClassOf(x, y)]; });
  }

  // The model's windows of class c.
  CellWindows Model(Class c, int D, const std::vector<std::int32_t>& thresholds) const {
    return WindowsOfCell(
        tree_.hours, [&](int h) { return !tree_.missing.count(h); }, [&](int h) { return ClassWord(h, c); }, D,
        thresholds);
  }

  RunResult Call(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.args = args;
    return Run("pluvdauer", input, options);
  }

  Tree tree_;
};

// Two days: an hour without product, one only at minute 45, two kept with
// gzip; classes of cells that are dry, never usable, under a storm longer
// than the durations, under showers with clutter, of reading 1, under two
// storms with a gap, and with two equal hours.
TEST_F(PluvdauerTest, RastersAgreeWithTheModel) {
  Lay({48, {3}, {8}, {10, 31}}, [](int h, int x, int y) { return ClassWord(h, ClassOf(x, y)); });
  std::filesystem::create_directory(dir_ / "out");
  const RunResult run = Call({"--dauern", "24,1,3", "--schwellen", "3:200,1:0,24:300,3:150", "--von", "2016-06-01",
                              "--bis", "2016-06-02", Native("data/"), Native("out/")});
  EXPECT_EQ(run.status, 0);
  const std::string out = Native("out/");
  std::string written;
  for (const char* name : {"Max_1h", "Zeit_1h", "Anzahl_1h_0", "Max_3h", "Zeit_3h", "Anzahl_3h_150", "Anzahl_3h_200",
                           "Max_24h", "Zeit_24h", "Anzahl_24h_300"}) {
    const std::string kind = std::string(name).substr(0, std::string(name).find('_'));
    const std::string what = kind == "Max" ? "Maximum" : kind == "Zeit" ? "Zeitpunkt" : "Anzahl";
    written += "Ausgabe " + what + ": " + out + name + "_20160601_20160602.asc\r\n";
  }
  EXPECT_EQ(AfterBanner(run.output), kTitle + Summary(1, 2, 2) + WalkLines(2) + written);

  const std::map<int, std::vector<std::int32_t>> thresholds = {{1, {0}}, {3, {150, 200}}, {24, {300}}};
  for (const auto& duration_thresholds : thresholds) {
    const int D = duration_thresholds.first;
    const std::vector<std::int32_t>& Ts = duration_thresholds.second;
    const std::string h = std::to_string(D) + "h_";
    EXPECT_EQ(File("out/Max_" + h + "20160601_20160602.asc"),
              ClassRaster([&](Class c) { return Model(c, D, Ts).maximum; }))
        << D;
    EXPECT_EQ(File("out/Zeit_" + h + "20160601_20160602.asc"), ClassRaster([&](Class c) {
                const std::int64_t end = Model(c, D, Ts).end;
                return end < 0 ? -1 : Stamp(end);
              }))
        << D;
    for (std::size_t k = 0; k < Ts.size(); ++k) {
      EXPECT_EQ(File("out/Anzahl_" + h + std::to_string(Ts[k]) + "_20160601_20160602.asc"),
                ClassRaster([&](Class c) { return Model(c, D, Ts).events[k]; }))
          << D << ":" << Ts[k];
    }
  }
  EXPECT_EQ(File("out/Max_24h_20160601_20160602.prj"), kProjectionFile);
  EXPECT_EQ(ProjectionFiles(), 10);

  // What the model says of the classes, as a reader checks it.
  EXPECT_EQ(Model(kLongStorm, 3, {200}), (CellWindows{240, 14, {2}}));  // 12-14 and, after it, 15-17
  EXPECT_EQ(Model(kTwoStorms, 3, {200}), (CellWindows{300, 6, {2}}));
  EXPECT_EQ(Model(kTie, 1, {0}).end, 2);
  EXPECT_GE(Model(kShowers, 24, {300}).end, 44);  // after the clutter of hour 20
  EXPECT_EQ(Model(kNoData, 1, {0}), (CellWindows{-1, -1, {-1}}));
}

// With D = 1 an event is an hour that reaches the threshold: the counts of
// pluvcount, where a cell had a usable hour (elsewhere -1 against 0).
TEST_F(PluvdauerTest, OneHourEventsArePluvcountsCounts) {
  Lay({8, {5}, {}, {7}}, [](int h, int x, int y) { return rwgen::RainField(h)(x, y); });
  const RunResult dauer = Call({"--dauern", "1", "--schwellen", "1:50,1:150", "--von", "2016-06-01", "--bis",
                                "2016-06-01", Native("data/"), Native("./")});
  EXPECT_EQ(dauer.status, 0);
  const RunResult count = Run("pluvcount", "2016\n6\n1\n2016\n6\n2\n50\n150\n0\n0\n0\ndata/\n\n");
  EXPECT_EQ(count.status, 0);
  for (const char* T : {"50", "150"}) {
    const std::string events = File(std::string("Anzahl_1h_") + T + "_20160601_20160601.asc");
    const std::string counts = File(std::string("Haeufigkeit_20160601_20160602_") + T + ".asc");
    // The values that are -1 as 0.
    std::string zeros;
    for (std::size_t at = 0; at < events.size(); ++at) {
      const bool starts = at == 0 || events[at - 1] == ' ' || events[at - 1] == '\n';
      if (starts && events.compare(at, 3, "-1 ") == 0) {
        zeros += '0';
        ++at;
      } else {
        zeros += events[at];
      }
    }
    EXPECT_EQ(zeros, counts) << T;
  }
}

// The dialogue, from a file: the end date is the last day read; wrong lists
// are told and asked again; empty answers take the durations' default and
// no thresholds.
TEST_F(PluvdauerTest, DialogueFromAFile) {
  Lay({24, {0, 23}, {}, {}}, [](int h, int x, int y) { return ClassWord(h, ClassOf(x, y)); });
  const RunResult run = Run("pluvdauer", "2016\n6\n1\n2016\n6\n1\n0,3\n3,1\n2:10\n3:150\ndata/\n\n");
  EXPECT_EQ(run.status, 0);
  const std::string durations_prompt = "Dauerstufen in Stunden, 1 bis 168, durch Kommas getrennt (leer: "
                                       "1,2,3,4,6,9,12,18,24,48,72):  \r\n";
  const std::string thresholds_prompt =
      "Schwellen als Dauerstufe:Schwelle in 10-tel mm, durch Kommas getrennt, oder unwetter (leer: keine):  \r\n";
  EXPECT_EQ(AfterBanner(run.output),
            kTitle + "Ab welchem Start-Datum (TT.MM.JJJJ) möchten Sie Starkregen auswerten?\r\n \r\n" + kDatePrompts +
                " \r\nBis zu welchem End-Datum (TT.MM.JJJJ, einschließlich) möchten Sie Starkregen auswerten?\r\n"
                " \r\n" +
                kDatePrompts + Summary(1, 1, 1) + durations_prompt +
                "Ungültige Dauerstufen: Dauerstufe \"0\" ist keine Zahl von 1 bis 168 Stunden\r\n" + durations_prompt +
                thresholds_prompt +
                "Ungültige Schwellen: Schwelle 2:10 für 2 Stunden, aber 2 ist keine der Dauerstufen 1,3\r\n" +
                thresholds_prompt + kPathPrompts + WalkLines(1) +
                Lines({"Ausgabe Maximum: Max_1h_20160601_20160601.asc",
                       "Ausgabe Zeitpunkt: Zeit_1h_20160601_20160601.asc",
                       "Ausgabe Maximum: Max_3h_20160601_20160601.asc",
                       "Ausgabe Zeitpunkt: Zeit_3h_20160601_20160601.asc",
                       "Ausgabe Anzahl: Anzahl_3h_150_20160601_20160601.asc"}));
  EXPECT_EQ(File("Anzahl_3h_150_20160601_20160601.asc"),
            ClassRaster([&](Class c) { return Model(c, 3, {150}).events[0]; }));

  // Empty answers: the default durations, no thresholds.
  const RunResult defaults = Run("pluvdauer", "2016\n6\n1\n2016\n6\n1\n\n\ndata/\n\n");
  EXPECT_EQ(defaults.status, 0);
  const std::string output = AfterBanner(defaults.output);
  EXPECT_EQ(output.substr(output.find("Ausgabe Maximum")),
            Lines({"Ausgabe Maximum: Max_1h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_1h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_2h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_2h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_3h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_3h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_4h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_4h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_6h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_6h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_9h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_9h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_12h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_12h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_18h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_18h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_24h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_24h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_48h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_48h_20160601_20160601.asc",
                   "Ausgabe Maximum: Max_72h_20160601_20160601.asc", "Ausgabe Zeitpunkt: Zeit_72h_20160601_20160601.asc"}));
  // A day has no window of 24 hours here (the first hour is missing): all -1.
  EXPECT_EQ(File("Max_24h_20160601_20160601.asc"), ClassRaster([](Class) { return -1; }));
}

// Calls that are not understood: the line that says why, the usage, status
// 2, nothing read or written.
TEST_F(PluvdauerTest, WrongCalls) {
  const std::vector<std::string> period = {"--von", "2016-06-01", "--bis", "2016-06-02"};
  const std::vector<std::string> paths = {Native("data/"), Native("out/")};
  auto with = [&](std::vector<std::string> args, bool with_period = true, bool with_paths = true) {
    if (with_period) args.insert(args.end(), period.begin(), period.end());
    if (with_paths) args.insert(args.end(), paths.begin(), paths.end());
    return args;
  };
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {with({"--dauern", "0"}), "--dauern: Dauerstufe \"0\" ist keine Zahl von 1 bis 168 Stunden"},
      {with({"--dauern", "1,169"}), "--dauern: Dauerstufe \"169\" ist keine Zahl von 1 bis 168 Stunden"},
      {with({"--dauern", ""}), "--dauern: Dauerstufe \"\" ist keine Zahl von 1 bis 168 Stunden"},
      {with({"--schwellen", "5:100"}),
       "--schwellen: Schwelle 5:100 für 5 Stunden, aber 5 ist keine der Dauerstufen 1,2,3,4,6,9,12,18,24,48,72"},
      {with({"--dauern", "1,24", "--schwellen", "unwetter"}),
       "--schwellen: Schwelle 6:351 für 6 Stunden, aber 6 ist keine der Dauerstufen 1,24"},
      {with({"--von", "2016-06-02", "--bis", "2016-06-01"}, false), "--bis liegt vor --von"},
      {with({"--von", "2016-06-31", "--bis", "2016-07-01"}, false), "--von braucht einen Tag als JJJJ-MM-TT: \"2016-06-31\""},
      {with({}, false), "--von und --bis fehlen"},
      {with({}, true, false), "Daten-Pfad und Ziel-Pfad fehlen"},
      {with({Native("data/")}, true, false), "Ziel-Pfad fehlt"},
      {with({Native("data/"), Native("out/"), "x"}, true, false), "nur Daten-Pfad und Ziel-Pfad: \"x\""},
      {with({"data", Native("out/")}, true, false), "Daten-Pfad muss mit \"" + TargetSeparator() + "\" enden: \"data\""},
      {with({Native("data/"), ""}, true, false), "Ziel-Pfad muss mit \"" + TargetSeparator() + "\" enden: \"\""},
      {with({"--gzip"}), "unbekannte Option --gzip"},
  };
  for (const auto& [args, complaint] : cases) {
    RunOptions options;
    options.args = args;
    const RunResult run = RunProgram("pluvdauer", dir_.path(), "", options);
    EXPECT_EQ(run.status, 2) << complaint;
    EXPECT_EQ(run.output, "") << complaint;
    EXPECT_EQ(run.errors, "pluvdauer: " + complaint + "\r\n" + Usage()) << complaint;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  for (const std::string& option : TargetIsWindows() ? std::vector<std::string>{"--help", "-h", "/?"}
                                                      : std::vector<std::string>{"--help", "-h"}) {
    RunOptions options;
    options.args = with({"--dauern", "0", option});
    const RunResult help = RunProgram("pluvdauer", dir_.path(), "", options);
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_EQ(help.output, Usage()) << option;
    EXPECT_EQ(help.errors, "") << option;
  }
}

// Failures end the run with their line and status 1: no product in the
// period writes no raster; a target folder that does not exist fails at
// the first raster.
TEST_F(PluvdauerTest, Failures) {
  Lay({2, {}, {}, {}}, [](int h, int x, int y) { return ClassWord(h, ClassOf(x, y)); });
  const RunResult none = Call({"--dauern", "1", "--von", "2016-06-02", "--bis", "2016-06-02", Native("data/"),
                               Native("./")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(AfterBanner(none.output), kTitle + Summary(2, 2, 1) + DayLines("data/", 2016, 6, 2) +
                                          "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n");
  EXPECT_EQ(ProjectionFiles(), 0);

  const RunResult no_folder = Call({"--dauern", "1", "--von", "2016-06-01", "--bis", "2016-06-01", Native("data/"),
                                    Native("fehlt/")});
  EXPECT_EQ(no_folder.status, 1);
  const std::string name = Native("fehlt/") + "Max_1h_20160601_20160601.asc";
  EXPECT_TRUE(AfterBanner(no_folder.output)
                  .ends_with("Ausgabe Maximum: " + name + "\r\nEInOutError: Ungültiger Dateiname - " + name + "\r\n"));

  // In the dialogue an end date before the start date reads no day.
  const RunResult before = Run("pluvdauer", "2016\n6\n2\n2016\n6\n1\n1\n\ndata/\n\n");
  EXPECT_EQ(before.status, 1);
  EXPECT_TRUE(before.output.ends_with(Summary(2, 1, 0) + "Dauerstufen in Stunden, 1 bis 168, durch Kommas getrennt (leer: "
                                      "1,2,3,4,6,9,12,18,24,48,72):  \r\nSchwellen als Dauerstufe:Schwelle in 10-tel mm, "
                                      "durch Kommas getrennt, oder unwetter (leer: keine):  \r\n" +
                                      kPathPrompts + "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n"));
}

// The results of a run written whole, each file taking its name at once:
// a tree of two days, eight durations and four thresholds give 20 rasters.
class WholeResults : public PluvdauerTest {
 protected:
  const std::vector<std::string> kRequest = {"--dauern", "1,2,3,4,6,12,24,48", "--schwellen", "1:50,3:150,24:300,48:0",
                                             "--von", "2016-06-01", "--bis", "2016-06-02"};

  void SetUp() override {
    Lay({48, {3}, {}, {}}, [](int h, int x, int y) { return ClassWord(h, ClassOf(x, y)); });
    for (const std::string D : {"1", "2", "3", "4", "6", "12", "24", "48"}) {
      for (const std::string kind : {"Max_", "Zeit_"}) names_.push_back(kind + D + "h_20160601_20160602");
      for (const std::string T : {"1h_50", "3h_150", "24h_300", "48h_0"}) {
        if (T.starts_with(D + "h_")) names_.push_back("Anzahl_" + T + "_20160601_20160602");
      }
    }
  }

  // The files of a whole run from `data` into `folder`, by name.
  std::map<std::string, std::string> Whole(const std::string& data, const std::string& folder) {
    std::filesystem::create_directory(dir_ / folder);
    const RunResult run = Call(Args(data, folder));
    EXPECT_EQ(run.status, 0) << run.output;
    return FilesBelow(dir_ / folder);
  }

  std::vector<std::string> Args(const std::string& data, const std::string& folder) const {
    std::vector<std::string> args = kRequest;
    args.push_back(Native(data));
    args.push_back(Native(folder));
    return args;
  }

  // What a stopped run may leave beside the results, under a temporary
  // name: on Linux a whole file, and only when stopped between its two
  // last steps (linked under that name, then renamed); on Windows any part.
  static bool Leftover(const std::string& name, const std::string& bytes,
                       const std::map<std::string, std::string>& whole) {
    if (!name.starts_with(".pluv-") || !name.ends_with(".part")) return false;
    return TargetIsWindows() ||
           std::any_of(whole.begin(), whole.end(), [&](const auto& file) { return file.second == bytes; });
  }

  std::vector<std::string> names_;  // the rasters, as the run writes them, without ".asc"
};

// Killed at any moment while it writes: under each name the whole file of
// the run before or the whole new one, a new projection file only beside a
// new raster.
TEST_F(WholeResults, AKilledRunLeavesNoPartOfAFile) {
  const std::map<std::string, std::string> whole = Whole("data/", "whole/");
  ASSERT_EQ(whole.size(), 2 * names_.size());
  const std::string before = "vom Lauf davor\r\n";
  for (const std::size_t k : {0, 1, 4, 9, 13, 19}) {
    Empty(dir_ / "out");
    for (const std::string& name : names_) {
      rwgen::WriteFile(dir_ / ("out/" + name + ".asc"), before);
      rwgen::WriteFile(dir_ / ("out/" + name + ".prj"), before);
    }
    // Killed as soon as the raster k is not the one before.
    const int pid = StartProgram("pluvdauer", dir_.path(), Args("data/", "out/"));
    const std::filesystem::path watched = dir_ / ("out/" + names_[k] + ".asc");
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 30000 && !ended; ++i) {
      std::error_code error;
      if (std::filesystem::file_size(watched, error) != before.size()) break;
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    for (const auto& [name, bytes] : FilesBelow(dir_ / "out")) {
      if (Leftover(name, bytes, whole)) continue;
      ASSERT_TRUE(whole.count(name)) << "killed at raster " << k << ": " << name;
      EXPECT_TRUE(bytes == before || bytes == whole.at(name)) << "killed at raster " << k << ": " << name << " not whole";
      if (name.ends_with(".prj") && bytes != before) {
        const std::string raster = name.substr(0, name.size() - 4) + ".asc";
        EXPECT_EQ(File("out/" + raster), whole.at(raster)) << "killed at raster " << k << ": " << name;
      }
    }
  }
}

// Two runs from different trees into the same folder at once: each file is
// whole, the one or the other run's.
TEST_F(WholeResults, TwoRunsAtOnceLeaveWholeFiles) {
  // The other tree: other rain, so that each file differs in its length too.
  std::filesystem::rename(dir_ / "data", dir_ / "other");
  Lay({48, {}, {}, {}}, [](int h, int x, int y) { return rwgen::RainField(h)(x, y); });
  std::filesystem::rename(dir_ / "data", dir_ / "rain");
  std::filesystem::rename(dir_ / "other", dir_ / "data");
  std::filesystem::rename(dir_ / "rain", dir_ / "other");
  const std::map<std::string, std::string> one = Whole("data/", "one/");
  const std::map<std::string, std::string> other = Whole("other/", "other-results/");
  for (int round = 0; round < 3; ++round) {
    Empty(dir_ / "out");
    const int first = StartProgram("pluvdauer", dir_.path(), Args("data/", "out/"));
    const int second = StartProgram("pluvdauer", dir_.path(), Args("other/", "out/"));
    for (const int pid : {first, second}) {
      int status = -1;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::map<std::string, std::string> files = FilesBelow(dir_ / "out");
    EXPECT_EQ(files.size(), one.size());
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(one.count(name)) << name;
      EXPECT_TRUE(bytes == one.at(name) || bytes == other.at(name)) << "round " << round << ": " << name;
    }
  }
}

// A FIFO or a link under a result's name is replaced by the result: no
// wait for a reader, nothing written where the link points.
TEST_F(WholeResults, AFifoOrALinkUnderAResultsName) {
  if (TargetIsWindows()) GTEST_SKIP() << "FIFOs and links of this machine are none of Windows";
  const std::map<std::string, std::string> whole = Whole("data/", "whole/");
  std::filesystem::create_directory(dir_ / "out");
  rwgen::WriteFile(dir_ / "elsewhere", "bleibt");
  ASSERT_EQ(::mkfifo((dir_ / ("out/" + names_[0] + ".asc")).c_str(), 0644), 0);
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / ("out/" + names_[1] + ".asc")).c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / ("out/" + names_[1] + ".prj")).c_str()), 0);
  const RunResult run = Call(Args("data/", "out/"));
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_TRUE(FilesBelow(dir_ / "out") == whole);
  EXPECT_EQ(File("elsewhere"), "bleibt");
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / ("out/" + names_[1] + ".asc")));
}

}  // namespace
}  // namespace pluv
