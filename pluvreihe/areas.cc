/*
 * Builds the columns of a series. For areas, rings in longitude and latitude are densified within
 * one point budget, projected onto the grid plane and weighed by ComputeCellWeights. For points,
 * each point is projected and given a single cell. For masks, every listed cell gets full weight.
 * Area and point failures throw EInputError with the printable file name and the item's label, so
 * the first bad item ends the whole list.
 */
#include "pluvreihe/areas.h"

#include <cmath>

#include "common/failure.h"
#include "common/printable_name.h"
#include "common/rw_product.h"
#include "pluvreihe/plane.h"

namespace pluv {

namespace {

// A point this close to a cell's border (1 mm, in cells) lies on it.
constexpr double kOnBorder = 1e-6;

std::string FlawText(ShapeFlaw flaw) {
  switch (flaw) {
    case ShapeFlaw::kCrossing:
      return "kreuzt sich selbst";
    case ShapeFlaw::kRingsOverlap:
      return "hat Ringe, die aufeinander liegen (ein Loch außerhalb seines Polygons oder in einem anderen, "
             "Teile übereinander)";
    case ShapeFlaw::kNoArea:
      return "umschließt keine Fläche";
    case ShapeFlaw::kNone:
      break;
  }
  // kNone gives no text; AreaColumn calls this only for the other flaws.
  return "";
}

// A point's column or row: the cell whose border it lies on to a
// millimetre is the one east or north of it.
double CellCoordinate(double x) {
  const double nearest = std::round(x);
  // Within 1e-6 of an integer snaps to it. For example, 450.9999999 becomes 451, the cell east or
  // north, while 450.999 floors to 450.
  return std::fabs(x - nearest) < kOnBorder ? nearest : std::floor(x);
}

}  // namespace

Column AreaColumn(const Feature& feature, std::size_t number, const GridProjection& projection,
                  const std::string& file) {
  auto fail = [&](const std::string& what) {
    // Each failure names the feature by its number counted from 1 and its name, after the
    // printable file name.
    throw EInputError(PrintableName(file), AreaLabel(number, feature.name) + " " + what);
  };
  std::vector<Polygon> polygons;
  std::vector<LonLat> dense;
  // points adds up over every ring of every polygon, so kMaxDensePoints bounds the feature as a
  // whole, and each call gets only what is left.
  std::size_t points = 0;
  for (const LonLatPolygon& lonlat : feature.polygons) {
    Polygon& polygon = polygons.emplace_back();
    for (const std::vector<LonLat>& ring : lonlat) {
      dense.clear();
      if (!AppendDensified(ring, kMaxDensePoints - points, &dense)) fail("hat zu lange Ränder");
      points += dense.size();
      Ring& projected = polygon.emplace_back(projection.Project(dense));
      for (const GridPoint& p : projected) {
        // A non-finite coordinate from the projection fails the whole feature.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) fail("lässt sich nicht in die Ebene der Produkte projizieren");
      }
    }
  }
  AreaWeights weights;
  const ShapeFlaw flaw = ComputeCellWeights(std::move(polygons), &weights);
  if (flaw != ShapeFlaw::kNone) fail(FlawText(flaw));
  // Cell weights exist only inside the grid, so an empty list means that no part of the area
  // overlaps it.
  if (weights.cells.empty()) fail("liegt ganz außerhalb des Rasters");
  double inside = 0;
  // Weights are fixed-point, with kFullCell standing for one whole cell, so the sum is the area
  // inside the grid in cells.
  for (const CellWeight& c : weights.cells) inside += static_cast<double>(c.weight) / kFullCell;
  // The total takes the larger value, so it is never below the cells' own sum. An area reaching
  // beyond the grid keeps its whole size; in the test, 3.5 cells over only two inside.
  return {feature.name, std::move(weights.cells), std::max(weights.area, inside)};
}

std::vector<Column> AreaColumns(const std::vector<Feature>& features, const std::string& file) {
  // One projection is built for each call and shared by all features.
  const GridProjection projection;
  std::vector<Column> columns;
  for (std::size_t i = 0; i < features.size(); ++i) {
    columns.push_back(AreaColumn(features[i], i + 1, projection, file));
  }
  return columns;
}

std::vector<Column> PointColumns(const std::vector<NamedPoint>& points, const std::string& file) {
  const std::string shown = PrintableName(file);
  const GridProjection projection;
  std::vector<LonLat> places;
  for (const NamedPoint& point : points) places.push_back(point.at);
  const std::vector<GridPoint> grid = projection.Project(places);
  std::vector<Column> columns;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // An unnamed point is named by its position counted from 1. The failure label adds a quoted
    // name only when the name differs from that number.
    const std::string name = points[i].name.empty() ? std::to_string(i + 1) : points[i].name;
    const double c = CellCoordinate(grid[i].x), r = CellCoordinate(grid[i].y);
    // False for what PROJ could not project, too.
    if (!(c >= 0 && c < kGridSize && r >= 0 && r < kGridSize)) {
      std::string label = "Punkt " + std::to_string(i + 1);
      if (name != std::to_string(i + 1)) label += " \"" + PrintableName(name) + "\"";
      throw EInputError(shown, label + " liegt außerhalb des Rasters");
    }
    // Column and row go to CellIndex plus one, so the grid's corner point (0, 0) gives
    // CellIndex(1, 1).
    const int cell = CellIndex(static_cast<int>(c) + 1, static_cast<int>(r) + 1);
    columns.push_back({name, {{cell, kFullCell}}, 1.0});
  }
  return columns;
}

std::vector<Column> MaskColumns(const std::vector<MaskArea>& areas) {
  std::vector<Column> columns;
  for (const MaskArea& area : areas) {
    Column& column = columns.emplace_back();
    column.name = std::to_string(area.number);
    for (std::int32_t cell : area.cells) column.cells.push_back({cell, kFullCell});
    // Each mask cell weighs one, so the total is the count of cells.
    column.total = static_cast<double>(area.cells.size());
  }
  return columns;
}

}  // namespace pluv
