#include "pluvimport/grid_mapping.h"

#include <proj.h>

#include <cmath>
#include <memory>

#include "common/rw_product.h"

namespace pluv {

namespace {

// The projection of the 900 x 900 grid, in metres.
constexpr char kGridProjection[] =
    "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=10 +R=6370040 +x_0=0 +y_0=0 +units=m +no_defs";
// The grid's south-western corner and its cell size, in metres.
constexpr double kGridWest = -523462.2;
constexpr double kGridSouth = -4658645.0;
constexpr double kGridCell = 1000.0;

struct ContextClose {
  void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
struct PjClose {
  void operator()(PJ* pj) const { proj_destroy(pj); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextClose>;
using Pj = std::unique_ptr<PJ, PjClose>;

// Applies `pj` in `direction` to the points (x[k], y[k]) in place.
void Transform(PJ* pj, PJ_DIRECTION direction, std::vector<double>& x, std::vector<double>& y) {
  proj_trans_generic(pj, direction, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(),
                     nullptr, 0, 0, nullptr, 0, 0);
}

}  // namespace

bool LocateCellCentres(const GridDescription& grid, CellPositions* positions, std::string* error) {
  // A context of its own: PROJ objects are not shared between threads, and
  // its log stays silent.
  Context context(proj_context_create());
  if (!context) {
    *error = "PROJ nicht verfügbar";
    return false;
  }
  proj_log_level(context.get(), PJ_LOG_NONE);
  Pj from(proj_create(context.get(), kGridProjection));
  Pj to(proj_create(context.get(), grid.projdef.c_str()));
  if (!from) {
    *error = "PROJ nicht verfügbar";
    return false;
  }
  // The projdef must be a projection from longitude and latitude (radians)
  // to plane coordinates, not a CRS or a pipeline of other units.
  if (!to || proj_is_crs(to.get()) || !proj_angular_input(to.get(), PJ_FWD) ||
      proj_angular_output(to.get(), PJ_FWD)) {
    *error = "/where/projdef: von PROJ nicht angenommen";
    return false;
  }
  const PJ_COORD corner =
      proj_trans(to.get(), PJ_FWD, proj_coord(proj_torad(grid.ul_lon), proj_torad(grid.ul_lat), 0, 0));
  if (!std::isfinite(corner.xy.x) || !std::isfinite(corner.xy.y)) {
    *error = "/where/UL_lon, UL_lat: nicht projizierbar";
    return false;
  }
  std::vector<double> x(kCells), y(kCells);
  for (int row = 0; row < kGridSize; ++row) {
    for (int col = 0; col < kGridSize; ++col) {
      x[row * kGridSize + col] = kGridWest + (col + 0.5) * kGridCell;
      y[row * kGridSize + col] = kGridSouth + (row + 0.5) * kGridCell;
    }
  }
  Transform(from.get(), PJ_INV, x, y);
  Transform(to.get(), PJ_FWD, x, y);
  positions->col.resize(kCells);
  positions->row.resize(kCells);
  for (int k = 0; k < kCells; ++k) {
    // A failed point is HUGE_VAL, which stays outside every grid.
    positions->col[k] = (x[k] - corner.xy.x) / grid.xscale;
    positions->row[k] = (corner.xy.y - y[k]) / grid.yscale;
  }
  return true;
}

std::vector<std::int32_t> CellTable(const GridDescription& grid, const CellPositions& positions) {
  std::vector<std::int32_t> table(positions.col.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    const double col = positions.col[k], row = positions.row[k];
    // False for NaN too.
    const bool inside = col >= 0 && col < grid.xsize && row >= 0 && row < grid.ysize;
    table[k] =
        inside ? static_cast<std::int32_t>(row) * grid.xsize + static_cast<std::int32_t>(col) : kOutsideGrid;
  }
  return table;
}

}  // namespace pluv
