// pluvreihe end to end: a small tree of two days at the turn of a month (an
// hour missing, one at minute 45 only, one kept with gzip, cells flagged),
// areas, points and a mask on it, and the series by hour, day and month
// against a model written here; every failure with its line and status,
// and no file where a run failed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "period_tools.h"
#include "plane_model.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;

const std::string kTitle = Lines({
    "Niederschlag von Gebieten und Punkten als Zeitreihe aus 1h-RADOLAN RW binär Dateien",
    "Ausgabe als CSV-Tabelle in mm  (Version: 12.2026.1)",
    " ",
});

// The tree: 30 June and 1 July 2016, hours 0 to 47 from 30 June 00:50.
constexpr int kHours = 48;
constexpr int kMissingHour = 3;    // no product
constexpr int kMinute45Hour = 8;   // only at minute 45
constexpr int kGzipHour = 36;      // kept with gzip

int Day(int hour) { return hour < 24 ? 30 : 1; }
int Month(int hour) { return hour < 24 ? 6 : 7; }

// Cells (column c, row r, both from 0) in a block, ends excluded.
struct Block {
  int c0, r0, c1, r1;
  bool Holds(int c, int r) const { return c >= c0 && c < c1 && r >= r0 && r < r1; }
  Block Grown(int by) const { return {c0 - by, r0 - by, c1 + by, r1 + by}; }
};

// The areas: where each lies, and the value all its cells (and two cells
// around them) hold in an hour, in tenths of a millimetre; so that its
// mean is that value whatever the weights of its cells.
struct Area {
  std::string name;  // as JSON writes it
  std::vector<std::vector<std::vector<model::Place>>> polygons;
  Block region;
  double total;  // its whole area, cells
  std::function<int(int hour)> value;
};

const Block kA{300, 400, 303, 403};
const std::vector<Area>& Areas() {
  static const std::vector<Area> areas = {
      {R"("Nidda, Oberlauf")", {{model::Rectangle(300, 400, 303, 403)}}, kA.Grown(2), 9,
       [](int h) { return 10 + 7 * h % 40; }},
      {R"("Gießen \"Lahn\"")", {{model::Rectangle(310, 400, 315, 405), model::Rectangle(312, 402, 313, 403)}},
       Block{310, 400, 315, 405}.Grown(2), 24, [](int h) { return 20 + 5 * h % 30; }},
      {"17",
       {{model::Rectangle(330, 400, 331, 401)}, {model::Rectangle(335, 400, 336, 402)}},
       Block{330, 400, 336, 402}.Grown(2), 3, [](int h) { return 5 + 3 * h % 20; }},
      {R"("Westrand")", {{model::Rectangle(-2, 500, 2, 502)}}, Block{0, 500, 2, 502}.Grown(2), 8,
       [](int h) { return 30 + h % 10; }},
  };
  return areas;
}

// Elsewhere every cell tells where it is, and the hour.
int Encoded(int c, int r, int hour) { return (3 * c + 5 * r + 11 * hour) % 1000; }

// A small area inside one cell of the encoded cells.
const Block kOneCell{450, 460, 451, 461};
// A cell of the points, missing its data in one hour.
const int kPointC = 500, kPointR = 600, kPointDryHour = 7;
// The cell of the first area flagged as clutter in one hour, and the hour
// in which the first area's cells have no data.
const int kClutterHour = 5, kNoDataHour = 6;

// The cell word of cell (c, r) in `hour`.
std::uint16_t Cell(int c, int r, int hour) {
  const std::uint16_t kNoData = 0x29C4, kClutter = 0x4000, kReadingOne = 0x1000;
  if (hour == kNoDataHour && kA.Grown(2).Holds(c, r)) return kNoData;
  if (hour == kPointDryHour && c == kPointC && r == kPointR) return kNoData;
  for (const Area& area : Areas()) {
    if (!area.region.Holds(c, r)) continue;
    const auto value = static_cast<std::uint16_t>(area.value(hour));
    if (&area == &Areas()[0] && c == 301 && r == 401 && hour == kClutterHour) return kClutter | value;
    if (&area == &Areas()[0] && c == 300 && r == 400) return kReadingOne | value;  // counts
    return value;
  }
  return static_cast<std::uint16_t>(Encoded(c, r, hour));
}

std::string Hundredths(int hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
  return text;
}
std::string Thousandths(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", share);
  return text;
}

// A column of the model: its name in the file, its value in an hour
// (hundredths of a millimetre; none when empty) and the share of its
// weight that counted.
struct ModelColumn {
  std::string name;
  std::function<std::optional<int>(int hour)> value;
  std::function<double(int hour)> counted;
};

std::vector<ModelColumn> AreaModel() {
  std::vector<ModelColumn> columns;
  const std::vector<std::string> names = {"\"Nidda, Oberlauf\"", "\"Gießen \"\"Lahn\"\"\"", "17", "Westrand"};
  for (std::size_t i = 0; i < Areas().size(); ++i) {
    const Area& area = Areas()[i];
    columns.push_back({names[i],
                       [&area, i](int h) -> std::optional<int> {
                         if (i == 0 && h == kNoDataHour) return std::nullopt;
                         return 10 * area.value(h);
                       },
                       [&area, i](int h) {
                         // Whole cells but the western area's, half outside the grid.
                         const double inside = i == 3 ? 4 : area.total;
                         if (i == 0 && h == kNoDataHour) return 0.0;
                         if (i == 0 && h == kClutterHour) return 8 / area.total;
                         return inside / area.total;
                       }});
  }
  columns.push_back({"Zelle", [](int h) -> std::optional<int> { return 10 * Encoded(450, 460, h); },
                     [](int) { return 1.0; }});
  return columns;
}

// The model's CSV: a row an hour, a day or a month (each month of the tree
// holds one day of it), from hour `first` on.
std::string ModelCsv(const std::vector<ModelColumn>& columns, const std::string& step, bool coverage,
                     int first = 0, int hours = kHours, int first_stamp = 0) {
  std::string text = "zeit";
  for (const ModelColumn& c : columns) {
    text += "," + c.name;
    if (coverage) {
      text += "," + (c.name.front() == '"' ? c.name.substr(0, c.name.size() - 1) + "_abdeckung\"" : c.name + "_abdeckung");
    }
  }
  text += "\r\n";
  const int step_hours = step == "stunde" ? 1 : step == "tag" ? 24 : 0;
  auto label = [&](int h) {
    char text[32];
    const int hour = h - first + first_stamp;  // hours after the first day's midnight
    if (step == "stunde") {
      std::snprintf(text, sizeof text, "2016-%02d-%02dT%02d:50Z", hour < 24 ? 6 : 7, hour < 24 ? 30 : 1, hour % 24);
    } else if (step == "tag") {
      std::snprintf(text, sizeof text, "2016-%02d-%02d", (h - first) < 24 ? 6 : 7, (h - first) < 24 ? 30 : 1);
    } else {
      std::snprintf(text, sizeof text, "2016-%02d", (h - first) < 24 ? 6 : 7);
    }
    return std::string(text);
  };
  for (int start = first; start < first + hours; start += step_hours ? step_hours : 24) {
    const int end = start + (step_hours ? step_hours : 24);
    text += label(start);
    for (const ModelColumn& c : columns) {
      int sum = 0;
      bool empty = false;
      double counted = 0;
      for (int h = start; h < end; ++h) {
        const std::optional<int> value = h == kMissingHour ? std::nullopt : c.value(h);
        empty = empty || !value;
        sum += value.value_or(0);
        if (h != kMissingHour) counted += c.counted(h);
      }
      text.append(",").append(empty ? "" : Hundredths(sum));
      if (coverage) text.append(",").append(Thousandths(counted / (end - start)));
    }
    text += "\r\n";
  }
  return text;
}

class Pluvreihe : public PeriodToolTest {
 protected:
  void SetUp() override {
    for (int h = 0; h < kHours; ++h) {
      if (h == kMissingHour) continue;
      const int minute = h == kMinute45Hour ? 45 : 50;
      const std::string product = rwgen::Product(rwgen::Header(rwgen::Stamp(2016, Month(h), Day(h), h % 24, minute)),
                                                 [h](int x, int y) { return Cell(x - 1, y - 1, h); });
      if (h == kGzipHour) {
        fs::create_directories(DayDir(2016, Month(h)));
        rwgen::WriteFile(DayDir(2016, Month(h)) + rwgen::ProductName(2016, Month(h), Day(h), h % 24, minute) + ".gz",
                         rwgen::GzipMember(product));
      } else {
        PutBytes(2016, Month(h), Day(h), h % 24, minute, product);
      }
    }
    std::vector<std::string> features;
    for (const Area& area : Areas()) {
      std::string geometry;
      if (area.polygons.size() == 1) {
        geometry = model::PolygonJson(area.polygons[0]);
      } else {
        geometry = R"({"type":"MultiPolygon","coordinates":[)";
        for (std::size_t p = 0; p < area.polygons.size(); ++p) {
          const std::string polygon = model::PolygonJson(area.polygons[p]);
          if (p > 0) geometry.append(",");
          geometry.append(polygon, polygon.find('['), polygon.rfind(']') - polygon.find('[') + 1);
        }
        geometry += "]}";
      }
      features.push_back(model::Feature(area.name, geometry));
    }
    features.push_back(model::Feature(R"("Zelle")", model::PolygonJson({{{450.2, 460.3}, {450.8, 460.4}, {450.4, 460.9}}})));
    rwgen::WriteFile(dir_ / "gebiete.geojson", model::Collection(features));
  }

  RunResult Reihe(const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    return Run("pluvreihe", "", options);
  }

  // The console lines of hours `first` to `first + count - 1` of the tree.
  std::string HourLines(int first, int count) {
    std::string text;
    for (int h = first; h < first + count; ++h) {
      char folder[32];
      std::snprintf(folder, sizeof folder, "data/2016/%02d/", h < kHours ? Month(h) : 7);
      const int day = h < 24 ? 30 : h < 48 ? 1 : 2;
      const int month = h < 24 ? 6 : 7;
      const int minute = h == kMinute45Hour ? 45 : 50;
      const std::string name = Native(folder) + rwgen::ProductName(2016, month, day, h % 24, minute);
      if (h == kMissingHour || h >= kHours) {
        text += "Fehler in: " + Native(folder) + rwgen::ProductName(2016, month, day, h % 24, 45) + "\r\n";
      } else {
        text += name + (h == kGzipHour ? ".gz" : "") + "\r\n";
      }
    }
    return text;
  }

  // Nothing of a run in the folder: no result, no file of its own.
  void ExpectNoResult(const std::string& what) {
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "data" || name == "gebiete.geojson" || name.starts_with("input")) << what << ": " << name;
    }
  }
};

TEST_F(Pluvreihe, AreasHourByHourDayByDayMonthByMonth) {
  struct Case {
    std::string step;
    bool coverage;
  };
  for (const Case& c : {Case{"stunde", true}, Case{"tag", false}, Case{"tag", true}, Case{"monat", false}}) {
    std::vector<std::string> args = {"--von", "2016-06-30", "--bis", "2016-07-01", "--schritt", c.step,
                                     "--gebiete", "gebiete.geojson", Native("data/"), "reihe.csv"};
    if (c.coverage) args.insert(args.begin(), "--abdeckung");
    const RunResult run = Reihe(args);
    EXPECT_EQ(run.status, 0) << c.step;
    EXPECT_EQ(AfterBanner(run.output), kTitle + "Gebiete: 5 aus gebiete.geojson\r\n"
                                                "Zeitraum: 48 Stunden, Ende 2016-06-30T00:50Z bis 2016-07-01T23:50Z\r\n"
                                                " \r\n" +
                                           HourLines(0, kHours) + "Ausgabe Reihe: reihe.csv\r\n")
        << c.step;
    EXPECT_EQ(File("reihe.csv"), ModelCsv(AreaModel(), c.step, c.coverage)) << c.step << c.coverage;
  }
}

TEST_F(Pluvreihe, TheDayOfTheGauges) {
  // The day of 30 June from 05:50 to 05:50: the hours that end 06:50 on
  // the 30th to 05:50 on the 1st, dated by the 30th.
  for (const std::string step : {"stunde", "tag", "monat"}) {
    const RunResult run = Reihe({"--von", "2016-06-30", "--bis", "2016-06-30", "--tagesgrenze", "05:50",
                                 "--schritt", step, "--gebiete", "gebiete.geojson", Native("data/"), "reihe.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AfterBanner(run.output), kTitle + "Gebiete: 5 aus gebiete.geojson\r\n"
                                                "Zeitraum: 24 Stunden, Ende 2016-06-30T06:50Z bis 2016-07-01T05:50Z\r\n"
                                                " \r\n" +
                                           HourLines(6, 24) + "Ausgabe Reihe: reihe.csv\r\n");
    EXPECT_EQ(File("reihe.csv"), ModelCsv(AreaModel(), step, false, 6, 24, 6)) << step;
  }
  // The gauges' day of 1 July ends on the 2nd, beyond the tree.
  const RunResult run = Reihe({"--von", "2016-07-01", "--bis", "2016-07-01", "--tagesgrenze", "23:50", "--schritt",
                               "tag", "--gebiete", "gebiete.geojson", Native("data/"), "reihe.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Zeitraum: 24 Stunden, Ende 2016-07-02T00:50Z bis 2016-07-02T23:50Z\r\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n"), std::string::npos);
}

TEST_F(Pluvreihe, PointsTakeTheirCellsOnBordersTheEasternOrNorthern) {
  // Centres, borders and a corner given to a hundred-millionth of a
  // millimetre; a point a metre short of a border.
  struct Point {
    std::string csv_name, column;
    model::Place at;
    int c, r;
  };
  const std::vector<Point> points = {
      {"\"Pegel \"\"Nord\"\"\"", "\"Pegel \"\"Nord\"\"\"", {500.5, 600.5}, 500, 600},
      {"Ostgrenze", "Ostgrenze", {501, 600.5}, 501, 600},
      {"Ecke", "Ecke", {502, 602}, 502, 602},
      {"\"Bad Vilbel, Nidda\"", "\"Bad Vilbel, Nidda\"", {499.999, 600.5}, 499, 600},
      {"Gießen", "Gießen", {500.2, 600.9}, 500, 600},
  };
  std::string csv = "name,lon,lat\r\n";
  std::vector<ModelColumn> columns;
  for (const Point& p : points) {
    const model::Position at = model::ToLonLat(p.at);
    char line[128];
    std::snprintf(line, sizeof line, ",%.13f,%.13f\r\n", at.lon, at.lat);
    csv += p.csv_name + line;
    const int c = p.c, r = p.r;
    columns.push_back({p.column,
                       [c, r](int h) -> std::optional<int> {
                         if (h == kPointDryHour && c == kPointC && r == kPointR) return std::nullopt;
                         return 10 * Encoded(c, r, h);
                       },
                       [](int) { return 1.0; }});
  }
  rwgen::WriteFile(dir_ / "pegel.csv", csv);
  for (const std::string step : {"stunde", "tag"}) {
    const RunResult run = Reihe({"--von", "2016-06-30", "--bis", "2016-07-01", "--punkte", "pegel.csv", "--schritt",
                                 step, Native("data/"), Native("aus/reihe.csv")});
    EXPECT_NE(run.output.find("Punkte: 5 aus pegel.csv\r\n"), std::string::npos);
    EXPECT_EQ(run.status, 1);  // the folder aus/ is not there
    fs::create_directory(dir_ / "aus");
    const RunResult again = Reihe({"--von", "2016-06-30", "--bis", "2016-07-01", "--punkte", "pegel.csv",
                                   "--schritt", step, Native("data/"), Native("aus/reihe.csv")});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(File("aus/reihe.csv"), ModelCsv(columns, step, false)) << step;
    fs::remove_all(dir_ / "aus");
  }
}

TEST_F(Pluvreihe, AMaskOnTheGrid) {
  // Area 7 on the first area's cells, area 12 on two encoded cells, as
  // gdal_rasterize writes it.
  std::string raster =
      "ncols        900\nnrows        900\nxllcorner    -523.462200000000\nyllcorner    -4658.645000000000\n"
      "cellsize     1.000000000000\nNODATA_value  -9999\n";
  for (int r = 899; r >= 0; --r) {
    for (int c = 0; c < 900; ++c) {
      const char* value = kA.Holds(c, r) ? "7" : (r == 700 && (c == 600 || c == 601)) ? "12" : c % 2 ? "0" : "-9999";
      raster += value;
      raster += c < 899 ? " " : "\n";
    }
  }
  rwgen::WriteFile(dir_ / "maske.asc", raster);
  const Area& a = Areas()[0];
  const std::vector<ModelColumn> columns = {
      {"7",
       [&a](int h) -> std::optional<int> {
         if (h == kNoDataHour) return std::nullopt;
         return 10 * a.value(h);
       },
       [](int h) { return h == kNoDataHour ? 0.0 : h == kClutterHour ? 8.0 / 9 : 1.0; }},
      // The mean of two cells: a tenth's half at most, exact in hundredths.
      {"12", [](int h) -> std::optional<int> { return 5 * (Encoded(600, 700, h) + Encoded(601, 700, h)); },
       [](int) { return 1.0; }},
  };
  const RunResult run = Reihe({"--von", "2016-06-30", "--bis", "2016-07-01", "--maske", "maske.asc", "--schritt",
                               "tag", "--abdeckung", Native("data/"), "reihe.csv"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Gebiete: 2 aus maske.asc\r\n"), std::string::npos);
  EXPECT_EQ(File("reihe.csv"), ModelCsv(columns, "tag", true));
}

TEST_F(Pluvreihe, NamesFromAnotherProperty) {
  rwgen::WriteFile(dir_ / "ezg.geojson",
                   model::Collection({R"({"type":"Feature","properties":{"name":"A","ezg_id":4711},"geometry":)" +
                                      model::PolygonJson({model::Rectangle(300, 400, 303, 403)}) + "}"}));
  const RunResult run = Reihe({"--von", "2016-06-30", "--bis", "2016-06-30", "--schritt", "tag", "--gebiete",
                               "ezg.geojson", "--name", "ezg_id", Native("data/"), "reihe.csv"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(File("reihe.csv").substr(0, 12), "zeit,4711\r\n2");
}

TEST_F(Pluvreihe, WrongCallsAndFailures) {
  const std::string kUsageStart = "Aufruf: pluvreihe --von JJJJ-MM-TT";
  struct WrongCall {
    std::vector<std::string> args;
    std::string complaint;
  };
  const std::string data = Native("data/");
  const WrongCall wrong[] = {
      {{}, "--von und --bis fehlen"},
      {{"--von", "2016-06-30", "--bis", "2016-06-31", "--gebiete", "g", data, "r.csv"},
       "--bis braucht einen Tag als JJJJ-MM-TT: \"2016-06-31\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-29", "--gebiete", "g", data, "r.csv"}, "--bis liegt vor --von"},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", data, "r.csv"}, "--gebiete, --punkte oder --maske fehlt"},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", "--maske", "m", data, "r.csv"},
       "nur eine von --gebiete, --punkte und --maske"},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--punkte", "p", "--name", "id", data, "r.csv"},
       "--name gehört zu --gebiete"},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", "--schritt", "woche", data, "r.csv"},
       "--schritt nimmt stunde, tag oder monat: \"woche\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", "--tagesgrenze", "06:00", data, "r.csv"},
       "--tagesgrenze braucht eine Stunde als HH:50: \"06:00\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", "--tagesgrenze", "24:50", data, "r.csv"},
       "--tagesgrenze braucht eine Stunde als HH:50: \"24:50\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", "--abdeckung=ja", data, "r.csv"},
       "--abdeckung nimmt keinen Wert"},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", "data", "r.csv"},
       "Daten-Pfad muss mit \"" + TargetSeparator() + "\" enden: \"data\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", data, Native("aus/")},
       "Ziel-Datei ist ein Ordner: \"" + Native("aus/") + "\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", data}, "Ziel-Datei fehlt"},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "g", data, "r.csv", "mehr"},
       "unbekanntes Argument \"mehr\""},
      {{"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiet", "g", data, "r.csv"}, "unbekannte Option --gebiet"},
  };
  for (const WrongCall& c : wrong) {
    // The complaint on standard error, then the usage.
    RunOptions options;
    options.args = c.args;
    const RunResult run = RunProgram("pluvreihe", dir_.path(), "", options);
    EXPECT_EQ(run.status, 2) << c.complaint;
    EXPECT_EQ(run.output, "") << c.complaint;
    EXPECT_TRUE(run.errors.starts_with("pluvreihe: " + c.complaint + "\r\n" + kUsageStart)) << run.errors;
    ExpectNoResult(c.complaint);
  }

  // Failures of the run: one line after what came before, status 1, no file.
  const std::string head = kTitle;
  auto input = [&](const std::string& name, const std::string& text) { rwgen::WriteFile(dir_ / name, text); };
  const std::string square = model::PolygonJson({model::Rectangle(300, 400, 303, 403)});
  input("input-offen.geojson",
        model::Collection({model::Feature(R"("ok")", square),
                           R"({"type":"Feature","properties":{"name":"Offen"},"geometry":{"type":"Polygon","coordinates":[[[8,50],[8.1,50],[8.1,50.1],[8,50.1]]]}})"}));
  input("input-acht.geojson", model::Collection({model::Feature(
                                  R"("Acht")", model::PolygonJson({{{300, 400}, {303, 403}, {303, 400}, {300, 403}}}))}));
  // An area that crosses itself, then JSON cut short: the area's failure,
  // found while the parser read on, comes first.
  const std::string acht = model::Collection({model::Feature(
      R"("Acht")", model::PolygonJson({{{300, 400}, {303, 403}, {303, 400}, {300, 403}}})), square});
  input("input-acht-kaputt.geojson", acht.substr(0, acht.size() - 10));
  input("input-meer.geojson", model::Collection({model::Feature(R"("ok")", square),
                                                 model::Feature(R"("Meer")", model::PolygonJson({model::Rectangle(
                                                                                    -80, 100, -20, 130)}))}));
  const model::Position outside = model::ToLonLat({450, 900.5});
  char points[96];
  std::snprintf(points, sizeof points, "name;lon;lat\nA;9;51\nWarnemünde;%.6f;%.6f\n", outside.lon, outside.lat);
  input("input-pegel.csv", points);
  input("input-maske.asc", "ncols 1000\nnrows 900\nxllcorner -523.4622\nyllcorner -4658.645\ncellsize 1\n0\n");
  input("input-ecke.asc", "ncols 900\nnrows 900\nxllcorner -523.4622\nyllcorner -4658.6\ncellsize 1\n0\n");
  input("input-kein.json", "<html>");
  struct Failure {
    std::vector<std::string> source;
    std::string report;
    std::string before = "";  // the lines between the title and the report
  };
  const Failure failures[] = {
      {{"--gebiete", "input-offen.geojson"}, "EInputError: input-offen.geojson: Gebiet 2 \"Offen\" hat einen Ring, der nicht schließt"},
      {{"--gebiete", "input-acht.geojson"}, "EInputError: input-acht.geojson: Gebiet 1 \"Acht\" kreuzt sich selbst"},
      {{"--gebiete", "input-acht-kaputt.geojson"},
       "EInputError: input-acht-kaputt.geojson: Gebiet 1 \"Acht\" kreuzt sich selbst"},
      {{"--gebiete", "input-meer.geojson"}, "EInputError: input-meer.geojson: Gebiet 2 \"Meer\" liegt ganz außerhalb des Rasters"},
      {{"--punkte", "input-pegel.csv"}, "EInputError: input-pegel.csv: Punkt 2 \"Warnemünde\" liegt außerhalb des Rasters"},
      {{"--maske", "input-maske.asc"}, "EInputError: input-maske.asc: hat 1000 x 900 Zellen statt 900 x 900"},
      {{"--maske", "input-ecke.asc"}, "EInputError: input-ecke.asc: hat die Ecke -523.4622, -4658.6 statt -523.4622, -4658.645 (km)"},
      {{"--gebiete", "input-kein.json"}, "EInputError: input-kein.json: kein JSON (Fehler bei Byte 1)"},
      {{"--gebiete", "input-fehlt.geojson"}, "EInputError: input-fehlt.geojson: Die angegebene Datei wurde nicht gefunden"},
  };
  for (const Failure& f : failures) {
    std::vector<std::string> args = {"--von", "2016-06-30", "--bis", "2016-06-30"};
    args.insert(args.end(), f.source.begin(), f.source.end());
    args.insert(args.end(), {data, "reihe.csv"});
    const RunResult run = Reihe(args);
    EXPECT_EQ(run.status, 1) << f.report;
    EXPECT_EQ(AfterBanner(run.output), head + f.before + f.report + "\r\n");
    ExpectNoResult(f.report);
  }

  // No product in the whole period: the tools' lines and failure; an
  // earlier series stays as it was.
  rwgen::WriteFile(dir_ / "reihe.csv", "an earlier series");
  const RunResult none = Reihe({"--von", "2016-07-05", "--bis", "2016-07-05", "--gebiete", "gebiete.geojson",
                                data, "reihe.csv"});
  EXPECT_EQ(none.status, 1);
  std::string lines;
  for (int h = 0; h < 24; ++h) {
    lines += "Fehler in: " + Native("data/2016/07/") + rwgen::ProductName(2016, 7, 5, h, 45) + "\r\n";
  }
  EXPECT_EQ(AfterBanner(none.output), kTitle + "Gebiete: 5 aus gebiete.geojson\r\n"
                                               "Zeitraum: 24 Stunden, Ende 2016-07-05T00:50Z bis 2016-07-05T23:50Z\r\n"
                                               " \r\n" +
                                          lines + "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n");
  EXPECT_EQ(File("reihe.csv"), "an earlier series");
  fs::remove(dir_ / "reihe.csv");
  ExpectNoResult("no product");

  // A damaged product ends the run: no series.
  PutBytes(2016, 7, 2, 0, 50, rwgen::Truncated(rwgen::Product(rwgen::Header("1607020050"), rwgen::Zero), 5000));
  const RunResult cut = Reihe({"--von", "2016-07-01", "--bis", "2016-07-02", "--gebiete", "gebiete.geojson", data,
                               "reihe.csv"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(cut.output.ends_with("EInOutError: Versuch hinter dem Dateiende zu lesen\r\n")) << cut.output;
  ExpectNoResult("a product cut short");
}

// What a hostile machine does: a FIFO where the areas are expected, a kill
// in the middle of a run, two runs at once on the same file.
TEST_F(Pluvreihe, FifosKillsAndRunsAtOnce) {
  if (TargetIsWindows()) GTEST_SKIP() << "FIFOs and signals of this machine";
  ASSERT_EQ(::mkfifo((dir_ / "fifo.geojson").c_str(), 0600), 0);
  const RunResult fifo = Reihe({"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "fifo.geojson",
                                Native("data/"), "reihe.csv"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_TRUE(fifo.output.ends_with("EInputError: fifo.geojson: Die angegebene Datei wurde nicht gefunden\r\n"));
  fs::remove(dir_ / "fifo.geojson");

  // A FIFO where the series is to go is no file to replace: refused before
  // a product is read, and left as it is (renamed onto, a device would
  // have become a file).
  ASSERT_EQ(::mkfifo((dir_ / "fifo.csv").c_str(), 0600), 0);
  const RunResult to_fifo = Reihe({"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "gebiete.geojson",
                                   Native("data/"), "fifo.csv"});
  EXPECT_EQ(to_fifo.status, 1);
  EXPECT_EQ(AfterBanner(to_fifo.output), kTitle + "Gebiete: 5 aus gebiete.geojson\r\n"
                                                  "Zeitraum: 24 Stunden, Ende 2016-06-30T00:50Z bis 2016-06-30T23:50Z\r\n"
                                                  " \r\n"
                                                  "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.csv"));
  fs::remove(dir_ / "fifo.csv");

  // Links: the areas read through one, and the series written to the file
  // a relative link leads to, beside which its temporary file lay; the
  // link stays.
  fs::create_directory(dir_ / "ziel");
  fs::create_symlink("ziel/reihe.csv", dir_ / "link.csv");
  fs::create_symlink("gebiete.geojson", dir_ / "link.geojson");
  const RunResult linked = Reihe({"--von", "2016-06-30", "--bis", "2016-06-30", "--gebiete", "link.geojson",
                                  Native("data/"), "link.csv"});
  EXPECT_EQ(linked.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
  EXPECT_EQ(File("ziel/reihe.csv"), ModelCsv(AreaModel(), "stunde", false, 0, 24));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "ziel"), fs::directory_iterator()), 1);
  for (const char* name : {"ziel", "link.csv", "link.geojson"}) fs::remove_all(dir_ / name);

  // Years of hours from one product kept with gzip: long enough to be killed.
  const std::string product = rwgen::GzipMember(rwgen::Product(rwgen::Header("1606300050"), rwgen::RainField(3)));
  rwgen::WriteFile(dir_ / "one.gz", product);
  for (int day = 1; day <= 30; ++day) {
    fs::create_directories(dir_ / "long/2017/04");
    for (int h = 0; h < 24; ++h) {
      fs::create_symlink(dir_ / "one.gz", dir_ / ("long/2017/04/" + rwgen::ProductName(2017, 4, day, h, 50) + ".gz"));
    }
  }
  const std::vector<std::string> args = {"--von", "2017-04-01", "--bis", "2017-04-30", "--gebiete", "gebiete.geojson",
                                         "long/", "reihe.csv"};
  const int killed = StartProgram("pluvreihe", dir_.path(), args);
  bool writing = false;
  for (int i = 0; i < 4000 && !writing; ++i) {
    writing = fs::exists(dir_ / "reihe.csv.~1.tmp");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(killed, SIGKILL);
  int status = 0;
  ::waitpid(killed, &status, 0);
  EXPECT_TRUE(writing);
  EXPECT_FALSE(fs::exists(dir_ / "reihe.csv"));  // no half series

  // Two runs at once: each writes its own, the file is one of them whole.
  const int first = StartProgram("pluvreihe", dir_.path(), args);
  const int second = StartProgram("pluvreihe", dir_.path(), args);
  for (const int pid : {first, second}) {
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string series = File("reihe.csv");
  EXPECT_EQ(std::count(series.begin(), series.end(), '\n'), 1 + 30 * 24);
  // What is left: the killed run's file and the tree.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"data", "gebiete.geojson", "long", "one.gz", "reihe.csv", "reihe.csv.~1.tmp"}));
}

}  // namespace
}  // namespace pluv
