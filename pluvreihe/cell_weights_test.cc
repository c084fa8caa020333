// The cell weights of areas against answers found otherwise: shapes whose
// shares follow from the lengths of their sides, and a count of points
// inside the area (a lattice of 200 x 200 points in each cell, judged by
// the crossings of a ray, or by the distance from a circle's centre) for
// the others.
#include "pluvreihe/cell_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "common/rw_product.h"

namespace pluv {
namespace {

// Runs (x0, y0), (x1, y0), (x1, y1), (x0, y1) and repeats the first point to close the ring, so
// with x0 < x1 and y0 < y1 it turns counter-clockwise and its signed area is positive.
Ring Rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The same points in the opposite order turn a counter-clockwise ring clockwise, and
// ComputeCellWeights must give the same weights either way.
Ring Reversed(Ring ring) { return Ring(ring.rbegin(), ring.rend()); }

// A regular polygon with `corners` corners on the circle. k runs one past the last corner and k %
// corners brings it back to angle 0, so the closing point equals the first exactly rather than
// through the rounding of 2π. Its area falls a little short of the circle's.
Ring Circle(double cx, double cy, double radius, int corners) {
  Ring ring;
  for (int k = 0; k <= corners; ++k) {
    const double angle = 2 * std::numbers::pi * (k % corners) / corners;
    ring.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return ring;
}

// The length of [a, b] within [lo, lo + 1].
double Overlap(double a, double b, int lo) { return std::max(0.0, std::min(b, lo + 1.0) - std::max(a, double(lo))); }

// The share of cell (c, r) inside the rectangle, from its sides.
double RectangleShare(double x0, double y0, double x1, double y1, int c, int r) {
  // The cell is a unit square, so its share is the product of the overlaps along each axis: the
  // rectangle from 10.25 to 13.25 gives cell (10, 20) 0.75 × 0.75 = 0.5625 and cell (11, 21) 1 ×
  // 1.
  return Overlap(x0, x1, c) * Overlap(y0, y1, r);
}

// Whether p lies inside the rings: an odd number of them crossed by the ray
// to its east.
bool Inside(const std::vector<Polygon>& polygons, double x, double y) {
  // Even-odd over every ring of every part together, so a point in a hole crosses both its outer
  // ring and the hole and ends outside.
  bool inside = false;
  for (const Polygon& polygon : polygons) {
    for (const Ring& ring : polygon) {
      for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const GridPoint a = ring[i], b = ring[i + 1];
        // The half-open test on y counts a vertex on the ray once and leaves out horizontal edges,
        // so their division by zero is never reached; a crossing counts only where it lies east of
        // x.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
      }
    }
  }
  return inside;
}

// The share of cell (c, r) counted on a lattice of points.
constexpr int kLattice = 200;
// Each of the 200 × 200 points sits at the centre of its own 1/200 square of the cell, so the
// count gives the share in steps of 1/40,000.
double CountedShare(const std::function<bool(double x, double y)>& inside, int c, int r) {
  int count = 0;
  for (int i = 0; i < kLattice; ++i) {
    for (int j = 0; j < kLattice; ++j) count += inside(c + (i + 0.5) / kLattice, r + (j + 0.5) / kLattice);
  }
  return double(count) / (kLattice * kLattice);
}
// The lattice count for polygons, judging each point by the ray test above.
double CountedShare(const std::vector<Polygon>& polygons, int c, int r) {
  return CountedShare([&](double x, double y) { return Inside(polygons, x, y); }, c, r);
}

// The weights as shares by cell (c, r).
std::map<std::pair<int, int>, double> Shares(const AreaWeights& weights) {
  // The cell index is split back into column (remainder) and row (quotient), and the weight is
  // turned into a fraction of kFullCell, so it can be compared with the expected share of the same
  // column and row.
  std::map<std::pair<int, int>, double> shares;
  for (const CellWeight& w : weights.cells) {
    shares[{w.cell % kGridSize, w.cell / kGridSize}] = double(w.weight) / kFullCell;
  }
  return shares;
}

struct Case {
  const char* name;
  std::vector<Polygon> polygons;
  // Zero where the exact area is not worked out here; the check of the area is then skipped.
  double area;  // the whole area, outside the grid too
  // The expected share of a cell, and how near the weight must come to it.
  std::function<double(int c, int r)> share;
  double tolerance;
  // Both bounds are inclusive, and cells of this window that lie off the grid are skipped.
  int c0, r0, c1, r1;  // the cells looked at: every other must have none
};

TEST(CellWeights, MatchSharesFoundOtherwise) {
  // Exact for shapes whose shares follow from their sides; the counted ones also carry the
  // lattice's error.
  const double kExact = 1e-9, kCounted = 0.008;
  const Ring circle = Circle(100.3, 200.7, 7.3, 4000);
  // Points are judged by the true circle while the weights come from the 4000-cornered polygon;
  // the gap between the two is far below kCounted.
  const auto in_circle = [](double x, double y) { return std::hypot(x - 100.3, y - 200.7) < 7.3; };
  // Eighteen corners alternating between radius 5.9 and 2.2 give a star of nine points whose edges
  // cut cells at many slants.
  const Ring star = [] {
    Ring ring;
    for (int k = 0; k <= 18; ++k) {
      const double angle = 2 * std::numbers::pi * (k % 18) / 18, radius = k % 2 ? 2.2 : 5.9;
      ring.push_back({600.6 + radius * std::cos(angle), 300.2 + radius * std::sin(angle)});
    }
    return ring;
  }();
  const std::vector<Polygon> star_polygons = {{star}};
  // A strip about 33 cells long and under a cell wide, running slantwise so that most cells it
  // crosses get only small shares.
  const Ring strip = {{400.1, 500.2}, {430.9, 511.7}, {430.6, 512.4}, {400.0, 500.6}, {400.1, 500.2}};
  const std::vector<Polygon> strip_polygons = {{strip}};
  const std::vector<Case> cases = {
      {"a_cell_exactly", {{Rectangle(10, 20, 11, 21)}}, 1,
       [](int c, int r) { return RectangleShare(10, 20, 11, 21, c, r); }, kExact, 8, 18, 13, 23},
      {"half_a_cell", {{{{10, 20}, {11, 20}, {11, 21}, {10, 20}}}}, 0.5,
       [](int c, int r) { return c == 10 && r == 20 ? 0.5 : 0; }, kExact, 8, 18, 13, 23},
      {"three_by_three_shifted_a_quarter", {{Rectangle(10.25, 20.25, 13.25, 23.25)}}, 9,
       [](int c, int r) { return RectangleShare(10.25, 20.25, 13.25, 23.25, c, r); }, kExact, 8, 18, 16, 26},
      {"clockwise_the_same", {{Reversed(Rectangle(10.25, 20.25, 13.25, 23.25))}}, 9,
       [](int c, int r) { return RectangleShare(10.25, 20.25, 13.25, 23.25, c, r); }, kExact, 8, 18, 16, 26},
      {"circle", {{circle}}, 0, [&](int c, int r) { return CountedShare(in_circle, c, r); }, kCounted, 91, 191, 110,
       210},
      {"ring_with_a_hole", {{Rectangle(50, 50, 60, 60), Rectangle(52.5, 53, 55, 57.5)}}, 100 - 2.5 * 4.5,
       [](int c, int r) {
         // The hole from 52.5 to 55 and 53 to 57.5 takes its own share out of each cell it covers,
         // 2.5 × 4.5 in all.
         return RectangleShare(50, 50, 60, 60, c, r) - RectangleShare(52.5, 53, 55, 57.5, c, r);
       },
       kExact, 48, 48, 62, 62},
      {"two_parts", {{Rectangle(5.5, 5, 7, 6.25)}, {{{30, 40}, {31, 40}, {30, 41}, {30, 40}}}}, 1.5 * 1.25 + 0.5,
       [](int c, int r) { return RectangleShare(5.5, 5, 7, 6.25, c, r) + (c == 30 && r == 40 ? 0.5 : 0); }, kExact, 0,
       0, 35, 45},
      {"an_island_in_a_lake", {{Rectangle(70, 70, 80, 80), Rectangle(72, 72, 78, 78)}, {Rectangle(74.5, 74.5, 75.5, 75.5)}},
       100 - 36 + 1,
       [](int c, int r) {
         // The island is a second part inside the lake's hole: the ring of water is taken out and
         // the island's square added back, giving 100 − 36 + 1.
         return RectangleShare(70, 70, 80, 80, c, r) - RectangleShare(72, 72, 78, 78, c, r) +
                RectangleShare(74.5, 74.5, 75.5, 75.5, c, r);
       },
       kExact, 68, 68, 82, 82},
      {"across_the_western_edge", {{Rectangle(-2.5, 100.5, 3.5, 103)}}, 6 * 2.5,
       [](int c, int r) { return RectangleShare(-2.5, 100.5, 3.5, 103, c, r); }, kExact, 0, 98, 6, 106},
      {"across_the_north_eastern_corner", {{Rectangle(897.5, 898.25, 903, 911)}}, 5.5 * 12.75,
       [](int c, int r) { return RectangleShare(897.5, 898.25, 903, 911, c, r); }, kExact, 890, 890, 900, 900},
      {"inside_one_cell", {{{{300.2, 400.3}, {300.7, 400.4}, {300.5, 400.9}, {300.2, 400.3}}}},
       // The shoelace formula.
       0.5 * std::fabs((300.7 - 300.2) * (400.9 - 400.3) - (300.5 - 300.2) * (400.4 - 400.3)),
       [](int c, int r) {
         // The triangle lies wholly in cell (300, 400), so that cell's share is the triangle's
         // whole area by the shoelace formula and every other cell has none.
         return c == 300 && r == 400 ? 0.5 * std::fabs((300.7 - 300.2) * (400.9 - 400.3) - (300.5 - 300.2) * (400.4 - 400.3))
                                     : 0;
       },
       kExact, 298, 398, 303, 403},
      {"a_star", star_polygons, 0, [&](int c, int r) { return CountedShare(star_polygons, c, r); }, kCounted, 592, 292,
       609, 309},
      {"a_thin_slanted_strip", strip_polygons, 0, [&](int c, int r) { return CountedShare(strip_polygons, c, r); },
       kCounted, 398, 498, 433, 514},
  };
  for (const Case& test : cases) {
    AreaWeights weights;
    // ASSERT ends the whole test at the first case with a flaw, leaving the later cases unchecked.
    ASSERT_EQ(ComputeCellWeights(test.polygons, &weights), ShapeFlaw::kNone) << test.name;
    std::map<std::pair<int, int>, double> shares = Shares(weights);
    double sum = 0;
    for (int c = test.c0; c <= test.c1; ++c) {
      for (int r = test.r0; r <= test.r1; ++r) {
        if (c < 0 || r < 0 || c >= kGridSize || r >= kGridSize) continue;
        // A cell missing from the weights counts as share 0, since only cells whose weight rounds
        // above zero are listed.
        const double share = shares.count({c, r}) ? shares[{c, r}] : 0;
        EXPECT_NEAR(share, test.share(c, r), test.tolerance) << test.name << " cell " << c << "," << r;
        sum += share;
        // Erasing each cell looked at leaves in the map only the weights outside the window, and
        // there must be none.
        shares.erase({c, r});
      }
    }
    EXPECT_TRUE(shares.empty()) << test.name << ": weights beyond the cells looked at";
    if (test.area > 0) {
      // The area comes from the rings' signed areas, not from the rounded weights, so it must
      // match to a relative 1e-12.
      EXPECT_NEAR(weights.area, test.area, test.area * 1e-12) << test.name;
    }
    // Only when the window lies inside the grid with a cell to spare on each side must the weights
    // add up to the whole area; cases that reach the grid's edges or start at cell 0 skip this.
    if (test.c0 > 0 && test.r0 > 0 && test.c1 < kGridSize - 1 && test.r1 < kGridSize - 1) {
      // Wholly inside the grid: the weights make up the area.
      EXPECT_NEAR(sum, weights.area, 1e-6) << test.name;
    }
  }
}

TEST(CellWeights, CircleWithinATenthOfAPercent) {
  AreaWeights weights;
  // The 2000-cornered polygon of radius 20.2 falls short of the circle by far less than 0.1% of
  // its roughly 1282 cells, so the summed weights must land within about 1.3 cells of π × 20.2².
  ASSERT_EQ(ComputeCellWeights({{Circle(450.5, 450.5, 20.2, 2000)}}, &weights), ShapeFlaw::kNone);
  double sum = 0;
  for (const CellWeight& w : weights.cells) sum += double(w.weight) / kFullCell;
  const double circle = std::numbers::pi * 20.2 * 20.2;
  EXPECT_NEAR(sum, circle, circle * 0.001);
}

TEST(CellWeights, WholeCellsWeighExactlyOne) {
  AreaWeights weights;
  ASSERT_EQ(ComputeCellWeights({{Circle(200.5, 300.5, 9.7, 3000)}}, &weights), ShapeFlaw::kNone);
  int whole = 0;
  for (const CellWeight& w : weights.cells) {
    const int c = w.cell % kGridSize, r = w.cell / kGridSize;
    // A cell whose farthest corner lies within the circle.
    const double dx = std::max(std::fabs(c - 200.5), std::fabs(c + 1 - 200.5));
    const double dy = std::max(std::fabs(r - 300.5), std::fabs(r + 1 - 300.5));
    // Radius 9.6 stays a tenth inside the circle's 9.7, so the cell also lies inside the polygon,
    // whose edges cut slightly inside the circle; such a cell must weigh exactly kFullCell, not a
    // part short of it.
    if (dx * dx + dy * dy < 9.6 * 9.6) {
      EXPECT_EQ(w.weight, kFullCell) << c << "," << r;
      ++whole;
    }
  }
  // More than 200 whole cells are required, so the check above cannot pass by finding none.
  EXPECT_GT(whole, 200);
}

TEST(CellWeights, FlawsOfShape) {
  struct Flawed {
    const char* name;
    std::vector<Polygon> polygons;
    ShapeFlaw flaw;
  };
  // In the bow tie, the small twist and the crossing hole and parts, edges cross at inner points.
  // The figure of eight only touches itself at (11, 11), but its two loops run opposite ways, so
  // one of them gives its cells less than nothing. The ring checks catch holes outside their own
  // outer ring or inside another hole, and a part inside another part. The collinear rings enclose
  // nothing, the last of them wholly off the grid.
  const std::vector<Flawed> cases = {
      {"bow_tie", {{{{10, 10}, {12, 12}, {12, 10}, {10, 12}, {10, 10}}}}, ShapeFlaw::kCrossing},
      {"a_small_twist", {{{{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10.3, 19.7}, {10.3, 20.3}, {10, 10}}}},
       ShapeFlaw::kCrossing},
      {"a_figure_of_eight_through_a_corner",
       {{{{10, 10}, {11, 11}, {12, 12}, {12, 10}, {11, 11}, {10, 12}, {10, 10}}}}, ShapeFlaw::kCrossing},
      {"a_hole_crossing_its_ring", {{Rectangle(10, 10, 20, 20), Rectangle(15, 15, 25, 18)}}, ShapeFlaw::kCrossing},
      {"two_parts_crossing", {{Rectangle(10, 10, 20, 20)}, {Rectangle(15, 15, 25, 18)}}, ShapeFlaw::kCrossing},
      {"a_hole_outside", {{Rectangle(10, 10, 20, 20), Rectangle(30, 30, 31, 31)}}, ShapeFlaw::kRingsOverlap},
      {"a_hole_in_a_hole", {{Rectangle(10, 10, 20, 20), Rectangle(11, 11, 19, 19), Rectangle(12, 12, 13, 13)}},
       ShapeFlaw::kRingsOverlap},
      {"a_part_on_a_part", {{Rectangle(10, 10, 20, 20)}, {Rectangle(12, 12, 13, 13)}}, ShapeFlaw::kRingsOverlap},
      {"a_hole_of_another_part", {{Rectangle(10, 10, 20, 20)}, {Rectangle(30, 30, 31, 31), Rectangle(12, 12, 13, 13)}},
       ShapeFlaw::kRingsOverlap},
      {"nothing_enclosed", {{{{10, 10}, {11, 11}, {12, 12}, {10, 10}}}}, ShapeFlaw::kNoArea},
      {"far_outside_and_nothing_enclosed", {{{{-10, -10}, {-11, -11}, {-12, -12}, {-10, -10}}}}, ShapeFlaw::kNoArea},
  };
  for (const Flawed& test : cases) {
    AreaWeights weights;
    EXPECT_EQ(ComputeCellWeights(test.polygons, &weights), test.flaw) << test.name;
    // The cells must be empty after every flaw, so no partial weights are left behind.
    EXPECT_TRUE(weights.cells.empty()) << test.name;
  }
  // Touching at points is no flaw: a hole at its ring's corner, parts
  // meeting at a corner, a hole along its ring's side.
  const std::vector<std::vector<Polygon>> touching = {
      {{Rectangle(10, 10, 20, 20), {{10, 10}, {12, 11}, {11, 12}, {10, 10}}}},
      {{Rectangle(10, 10, 20, 20)}, {Rectangle(20, 20, 22, 22)}},
      {{Rectangle(10, 10, 20, 20), Rectangle(10, 12, 12, 14)}},
  };
  // The first hole touches its outer ring at the corner (10, 10), the two parts meet at (20, 20),
  // and the last hole runs along the outer ring's west side; the crossing test ignores shared ends
  // and edges lying on one line.
  for (const std::vector<Polygon>& polygons : touching) {
    AreaWeights weights;
    EXPECT_EQ(ComputeCellWeights(polygons, &weights), ShapeFlaw::kNone);
    EXPECT_FALSE(weights.cells.empty());
  }
}

TEST(CellWeights, OutsideTheGridNoCells) {
  AreaWeights weights;
  // The rectangle lies west of column 0, so no columns are in range, yet the area counts all of
  // it: 29 × 70.
  ASSERT_EQ(ComputeCellWeights({{Rectangle(-30, -20, -1, 50)}}, &weights), ShapeFlaw::kNone);
  EXPECT_TRUE(weights.cells.empty());
  EXPECT_DOUBLE_EQ(weights.area, 29 * 70);
  // Along the grid's edge, outside it.
  ASSERT_EQ(ComputeCellWeights({{Rectangle(900, 10, 905, 20)}}, &weights), ShapeFlaw::kNone);
  EXPECT_TRUE(weights.cells.empty());
}

}  // namespace
}  // namespace pluv
