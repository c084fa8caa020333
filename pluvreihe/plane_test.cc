// The projection through PROJ against the closed form of the plane, and the
// densified rings against their edges on the sphere.
#include "pluvreihe/plane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plane_model.h"

namespace pluv {
namespace {

TEST(GridProjection, AgreesWithTheClosedForm) {
  const GridProjection projection;
  // The grid's corner as the weather service gives it (to 10 m), its
  // centre, the corners of Germany, and far outside the grid.
  const std::vector<LonLat> places = {{3.5889, 46.9526}, {9, 51}, {5.87, 47.27}, {15.04, 55.06},
                                      {10, 60},          {-20, 30}, {40, 70}};
  const std::vector<GridPoint> grid = projection.Project(places);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const model::Place expected = model::ToGrid({places[i].lon, places[i].lat});
    EXPECT_NEAR(grid[i].x, expected.x, 1e-9) << i;
    EXPECT_NEAR(grid[i].y, expected.y, 1e-9) << i;
  }
  EXPECT_NEAR(grid[0].x, 0, 0.01);
  EXPECT_NEAR(grid[0].y, 0, 0.01);
  EXPECT_NEAR(grid[1].x, 450, 0.01);  // the grid's centre
  EXPECT_NEAR(grid[1].y, 450, 0.01);
}

TEST(GridProjection, ThePoleOfTheOtherHemisphereIsNoPlace) {
  const GridProjection projection;
  const std::vector<GridPoint> grid = projection.Project(std::vector<LonLat>{{10, -90}});
  EXPECT_FALSE(std::isfinite(grid[0].x) && std::isfinite(grid[0].y));
}

// The length of the great circle's arc between two places, km.
double ArcKm(LonLat a, LonLat b) {
  const double d = model::kDegree;
  const double h = std::pow(std::sin((b.lat - a.lat) * d / 2), 2) +
                   std::cos(a.lat * d) * std::cos(b.lat * d) * std::pow(std::sin((b.lon - a.lon) * d / 2), 2);
  return 2 * model::kRadius * std::asin(std::sqrt(h));
}

TEST(Densified, PartsOfAtMostAHundredMetresOnEachEdge) {
  const std::vector<LonLat> ring = {{8.0, 50.0}, {8.05, 50.0}, {8.05, 50.3}, {7.2, 49.1}, {8.0, 50.0}};
  std::vector<LonLat> dense;
  ASSERT_TRUE(AppendDensified(ring, kMaxDensePoints, &dense));
  EXPECT_EQ(dense.front(), ring.front());
  EXPECT_EQ(dense.back(), ring.back());
  std::size_t corner = 0;
  double longest = 0;
  for (std::size_t i = 0; i + 1 < dense.size(); ++i) {
    longest = std::max(longest, ArcKm(dense[i], dense[i + 1]));
    // Each part lies on its edge, the straight line in degrees.
    if (dense[i] == ring[corner]) continue;
    if (dense[i] == ring[corner + 1]) {
      ++corner;
      continue;
    }
    const LonLat a = ring[corner], b = ring[corner + 1];
    const double t = (dense[i].lon - a.lon) / (b.lon - a.lon);
    if (b.lon != a.lon) {
      EXPECT_NEAR(dense[i].lat, a.lat + t * (b.lat - a.lat), 1e-12) << i;
    }
  }
  EXPECT_EQ(corner, ring.size() - 2);
  EXPECT_LE(longest, kDensifyKm);
  // No more parts than needed: the longest edge (some 150 km) in some 1500.
  EXPECT_LT(dense.size(), 1.02 * (ArcKm(ring[0], ring[1]) + ArcKm(ring[1], ring[2]) + ArcKm(ring[2], ring[3]) +
                                  ArcKm(ring[3], ring[4])) /
                              kDensifyKm +
                              ring.size());
}

TEST(Densified, StopsAtItsLimit) {
  const std::vector<LonLat> ring = {{0, 0}, {90, 0}, {90, 10}, {0, 0}};
  std::vector<LonLat> dense;
  EXPECT_FALSE(AppendDensified(ring, 1000, &dense));
  EXPECT_LE(dense.size(), 1000u);
}

}  // namespace
}  // namespace pluv
