#include "pluvreihe/plane.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/failure.h"
#include "common/projection.h"

namespace pluv {

namespace {

// The sphere of the projection, for the lengths of edges.
constexpr double kSphereRadiusKm = 6370.04;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;

}  // namespace

struct GridProjection::Pj {
  PJ_CONTEXT* context = nullptr;
  PJ* pj = nullptr;
};

GridProjection::GridProjection() : pj_(new Pj) {
  // A context of its own, silent: where it has no proj.db (the Windows
  // program carries none) PROJ reports that to its logger for every object,
  // whatever the level; a PROJ string needs none.
  pj_->context = proj_context_create();
  if (pj_->context != nullptr) {
    proj_log_level(pj_->context, PJ_LOG_NONE);
    proj_log_func(pj_->context, nullptr, [](void*, int, const char*) {});
    pj_->pj = proj_create(pj_->context, std::string(kRadolanProjString).c_str());
  }
  if (pj_->pj == nullptr) {
    if (pj_->context != nullptr) proj_context_destroy(pj_->context);
    delete pj_;
    throw Exception("PROJ nimmt die Projektion der Produkte nicht an");
  }
}

GridProjection::~GridProjection() {
  proj_destroy(pj_->pj);
  proj_context_destroy(pj_->context);
  delete pj_;
}

std::vector<GridPoint> GridProjection::Project(std::span<const LonLat> points) const {
  std::vector<GridPoint> grid(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    grid[i] = {points[i].lon * kRadiansPerDegree, points[i].lat * kRadiansPerDegree};
  }
  if (!grid.empty()) {
    proj_trans_generic(pj_->pj, PJ_FWD, &grid[0].x, sizeof(GridPoint), grid.size(), &grid[0].y, sizeof(GridPoint),
                       grid.size(), nullptr, 0, 0, nullptr, 0, 0);
  }
  for (GridPoint& p : grid) {
    // PROJ marks a point it cannot project with HUGE_VAL.
    if (std::fabs(p.x) == HUGE_VAL || std::fabs(p.y) == HUGE_VAL) {
      p = {NAN, NAN};
      continue;
    }
    p = {(p.x - kGridWestKm) / kGridCellKm, (p.y - kGridSouthKm) / kGridCellKm};
  }
  return grid;
}

bool AppendDensified(std::span<const LonLat> ring, std::size_t limit, std::vector<LonLat>* dense) {
  if (ring.empty()) return true;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const LonLat a = ring[i], b = ring[i + 1];
    // The edge is no longer than this: its longitude span at the latitude
    // nearest the equator, where a degree of longitude is longest.
    const bool crosses_equator = (a.lat < 0) != (b.lat < 0);
    const double widest = crosses_equator ? 1 : std::cos(std::min(std::fabs(a.lat), std::fabs(b.lat)) * kRadiansPerDegree);
    const double dlon = (b.lon - a.lon) * kRadiansPerDegree * widest;
    const double dlat = (b.lat - a.lat) * kRadiansPerDegree;
    const double km = kSphereRadiusKm * std::sqrt(dlon * dlon + dlat * dlat);
    const double parts = std::max(1.0, std::ceil(km / kDensifyKm));
    if (!(parts <= static_cast<double>(limit - std::min(limit, dense->size())))) return false;
    const auto n = static_cast<std::size_t>(parts);
    dense->push_back(a);
    for (std::size_t k = 1; k < n; ++k) {
      const double t = static_cast<double>(k) / parts;
      dense->push_back({a.lon + (b.lon - a.lon) * t, a.lat + (b.lat - a.lat) * t});
    }
  }
  if (dense->size() >= limit) return false;
  dense->push_back(ring.back());
  return true;
}

}  // namespace pluv
