// Areas and points given in longitude and latitude, on the grid: their
// cells against the plane's closed form, and the reports of areas and
// points that give no cells.
#include "pluvreihe/areas.h"

#include <gtest/gtest.h>

#include <map>

#include "common/failure.h"
#include "common/rw_product.h"
#include "plane_model.h"

namespace pluv {
namespace {

// The ring through places of the grid, in longitude and latitude.
std::vector<LonLat> RingAt(std::vector<model::Place> places) {
  places.push_back(places.front());
  std::vector<LonLat> ring;
  for (const model::Place& p : places) {
    const model::Position at = model::ToLonLat(p);
    ring.push_back({at.lon, at.lat});
  }
  return ring;
}

std::map<std::pair<int, int>, double> Shares(const Column& column) {
  std::map<std::pair<int, int>, double> shares;
  for (const CellWeight& w : column.cells) {
    shares[{w.cell % kGridSize, w.cell / kGridSize}] = double(w.weight) / kFullCell;
  }
  return shares;
}

double At(const std::map<std::pair<int, int>, double>& shares, int c, int r) {
  const auto at = shares.find({c, r});
  return at == shares.end() ? 0 : at->second;
}

TEST(AreaColumns, CellsOfShapesGivenInDegrees) {
  // The edges are straight in degrees, and bend a little in the plane:
  // over a few kilometres some tenths of a metre.
  const double kBent = 5e-4;
  const std::vector<Feature> features = {
      {"a cell", {{RingAt(model::Rectangle(300, 400, 301, 401))}}},
      {"3 x 3, a quarter off", {{RingAt(model::Rectangle(120.25, 650.25, 123.25, 653.25))}}},
      {"across the west", {{RingAt(model::Rectangle(-1.5, 100, 2, 101))}}},
  };
  const std::vector<Column> columns = AreaColumns(features, "gebiete.geojson");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].name, "a cell");

  std::map<std::pair<int, int>, double> shares = Shares(columns[0]);
  EXPECT_NEAR(At(shares, 300, 400), 1, kBent);
  for (const auto& [cell, share] : shares) {
    if (cell != std::pair{300, 400}) {
      EXPECT_LT(share, kBent);
    }
  }
  EXPECT_NEAR(columns[0].total, 1, kBent);

  shares = Shares(columns[1]);
  for (int c = 119; c <= 124; ++c) {
    for (int r = 649; r <= 654; ++r) {
      const auto overlap = [](double a, double b, int lo) {
        return std::max(0.0, std::min(b, lo + 1.0) - std::max(a, double(lo)));
      };
      EXPECT_NEAR(At(shares, c, r), overlap(120.25, 123.25, c) * overlap(650.25, 653.25, r), kBent) << c << "," << r;
    }
  }
  EXPECT_NEAR(columns[1].total, 9, 9 * kBent);

  // The part outside the grid weighs in the total, not in the cells.
  shares = Shares(columns[2]);
  EXPECT_NEAR(At(shares, 0, 100), 1, kBent);
  EXPECT_NEAR(At(shares, 1, 100), 1, kBent);
  EXPECT_NEAR(columns[2].total, 3.5, 3.5 * kBent);
}

TEST(PointColumns, TheCellOfEachPointAndOfPointsOnBorders) {
  std::vector<NamedPoint> points;
  const std::vector<std::pair<model::Place, std::pair<int, int>>> cases = {
      {{450.5, 450.5}, {450, 450}},       // a cell's centre
      {{451, 450.5}, {451, 450}},         // on the border of two columns: the eastern
      {{450.5, 451}, {450, 451}},         // of two rows: the northern
      {{451, 451}, {451, 451}},           // on a corner: the north-eastern
      {{450.999, 450.999}, {450, 450}},   // a metre off the corner
      {{0, 0}, {0, 0}},                   // the grid's corner
      {{899.9999, 899.9999}, {899, 899}}, // its last cell
  };
  for (const auto& [place, cell] : cases) {
    const model::Position at = model::ToLonLat(place);
    points.push_back({"", {at.lon, at.lat}});
  }
  const std::vector<Column> columns = PointColumns(points, "pegel.csv");
  ASSERT_EQ(columns.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(columns[i].name, std::to_string(i + 1));
    ASSERT_EQ(columns[i].cells.size(), 1u);
    EXPECT_EQ(columns[i].cells[0].cell, CellIndex(cases[i].second.first + 1, cases[i].second.second + 1)) << i;
    EXPECT_EQ(columns[i].cells[0].weight, kFullCell);
  }
}

TEST(AreaColumns, AreasAndPointsWithoutCellsNamed) {
  const auto fails = [](const std::function<void()>& make) {
    try {
      make();
    } catch (const EInputError& e) {
      return e.message();
    }
    return std::string("no failure");
  };
  const std::vector<LonLat> good = RingAt(model::Rectangle(10, 10, 12, 12));
  // Round the equator again and again: more than millions of points.
  std::vector<LonLat> rounds;
  for (int k = 0; k < 12; ++k) rounds.push_back({k % 2 ? 180.0 : -180.0, k * 0.001});
  rounds.push_back(rounds.front());
  const std::vector<std::pair<Feature, std::string>> cases = {
      {{"Acht", {{RingAt({{10, 10}, {12, 12}, {12, 10}, {10, 12}})}}}, "kreuzt sich selbst"},
      {{"Loch", {{good, RingAt(model::Rectangle(20, 20, 21, 21))}}},
       "hat Ringe, die aufeinander liegen (ein Loch außerhalb seines Polygons oder in einem anderen, Teile "
       "übereinander)"},
      {{"Meer", {{RingAt(model::Rectangle(-50, 10, -20, 30))}}}, "liegt ganz außerhalb des Rasters"},
      {{"Süd", {{{{0, -90}, {10, -80}, {20, -80}, {0, -90}}}}},
       "lässt sich nicht in die Ebene der Produkte projizieren"},
      {{"Welt", {{{{-180, 0}, {180, 0}, {180, 80}, {-180, 80}, {-180, 0}}}}}, "kreuzt sich selbst"},
      {{"Runden", {{rounds}}}, "hat zu lange Ränder"},
  };
  for (const auto& [feature, what] : cases) {
    EXPECT_EQ(fails([&] { AreaColumns({{"gut", {{good}}}, feature}, "g.json"); }),
              "g.json: Gebiet 2 \"" + feature.name + "\" " + what);
  }
  const model::Position outside = model::ToLonLat({900.01, 10});
  EXPECT_EQ(fails([&] { PointColumns({{"A", {9, 51}}, {"Küste", {outside.lon, outside.lat}}}, "p.csv"); }),
            "p.csv: Punkt 2 \"Küste\" liegt außerhalb des Rasters");
  EXPECT_EQ(fails([&] { PointColumns({{"", {9, 51}}, {"", {9, 91}}}, "p.csv"); }),
            "p.csv: Punkt 2 liegt außerhalb des Rasters");
}

}  // namespace
}  // namespace pluv
