// How much of each cell of the grid an area covers: the exact share of the
// cell's square inside the area's polygons in the plane, found by cutting
// the rings' edges at the grid's lines and summing the trapezoids under
// each piece, column by column (a cell's share is what the pieces in its
// column leave of it between them).
#pragma once

#include <cstdint>
#include <vector>

#include "pluvreihe/plane.h"

namespace pluv {

// A ring of an area on the grid, closed: its last point is its first.
using Ring = std::vector<GridPoint>;
// A polygon: its outer ring, then its holes.
using Polygon = std::vector<Ring>;

// A cell's weight in parts of kFullCell, the whole cell: fine enough that
// the weights of an area are exact to 0.0005 m², coarse enough that sums of
// 810,000 cells of values up to 4095 stay within 64 bits.
constexpr std::uint32_t kFullCell = std::uint32_t{1} << 31;

struct CellWeight {
  std::int32_t cell = 0;     // index in product order (row r from the south, column c: r * 900 + c)
  std::uint32_t weight = 0;  // of kFullCell
  bool operator==(const CellWeight&) const = default;
};

struct AreaWeights {
  std::vector<CellWeight> cells;  // the cells of the grid it covers, in product order
  double area = 0;                // its whole area in cells (km²), the part outside the grid too
};

// Why polygons give no area whose weights are true.
enum class ShapeFlaw {
  kNone,
  kCrossing,      // edges cross, or a ring runs through itself at a point
  kRingsOverlap,  // a hole outside its outer ring or inside another hole, parts on each other
  kNoArea,        // nothing is enclosed
};

// The weights of the area of `polygons` (one Polygon, or the parts of a
// MultiPolygon): for each cell of the grid the share of its square inside
// the area, rounded to 1/kFullCell. Rings may run either way round and
// touch each other at points. Without a flaw `weights` holds the cells;
// none when the area lies wholly outside the grid.
ShapeFlaw ComputeCellWeights(std::vector<Polygon> polygons, AreaWeights* weights);

}  // namespace pluv
