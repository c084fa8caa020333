// The products' grid in the plane of their projection, and the way there
// from longitude and latitude: the polar stereographic plane of the .prj
// files (a sphere of 6370.04 km, central meridian 10° E, true to scale at
// 60° N), longitude and latitude taken on that sphere as they are.
#pragma once

#include <span>
#include <vector>

namespace pluv {

// Longitude and latitude in degrees.
struct LonLat {
  double lon = 0, lat = 0;
  bool operator==(const LonLat&) const = default;
};

// A place in the plane in cells from the grid's south-western corner: the
// cell of column c and row r (both from 0, rows from the south, as the
// products store them) covers c <= x < c + 1 and r <= y < r + 1; its index
// in product order is r * 900 + c.
struct GridPoint {
  double x = 0, y = 0;
  bool operator==(const GridPoint&) const = default;
};

// Longitude and latitude onto the grid, through PROJ.
class GridProjection {
 public:
  // Fails with Exception when PROJ cannot make the projection.
  GridProjection();
  GridProjection(const GridProjection&) = delete;
  GridProjection& operator=(const GridProjection&) = delete;
  ~GridProjection();

  // The places of `points` on the grid; not finite where PROJ fails (the
  // south pole, a latitude beyond 90°).
  std::vector<GridPoint> Project(std::span<const LonLat> points) const;

 private:
  struct Pj;
  Pj* pj_;
};

// The longest part of an edge that is projected as a straight line, in km
// on the sphere.
constexpr double kDensifyKm = 0.1;

// The most points the rings of one area may have once densified (some
// 400,000 km of edges): more would take memory without end.
constexpr std::size_t kMaxDensePoints = 4'000'000;

// Appends to `dense` the ring `ring` with each edge split into equal parts
// along the straight line in longitude and latitude that GeoJSON means by
// it, none longer than kDensifyKm on the sphere; projected, the parts follow
// the edge as the plane bends it. False, with `dense` cut short, when it
// would then hold more than `limit` points.
bool AppendDensified(std::span<const LonLat> ring, std::size_t limit, std::vector<LonLat>* dense);

}  // namespace pluv
