#include "pluvimport/hdf5/grid_mapping.h"

#include <proj.h>

#include <algorithm>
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

namespace {

// The cell centres of the 900 x 900 grid projected by PROJ onto an HDF5
// grid, point by point.
class Locator {
 public:
  // False with `error` set when PROJ rejects the projdef or the corner.
  bool Open(const GridDescription& grid, std::string* error) {
    // A context of its own: PROJ objects are not shared between threads,
    // and its log stays silent.
    context_.reset(proj_context_create());
    if (!context_) {
      *error = "PROJ nicht verfügbar";
      return false;
    }
    proj_log_level(context_.get(), PJ_LOG_NONE);
    // Where it has no proj.db (the Windows program carries none), PROJ
    // reports that to its logger for every object, whatever the level; the
    // grids are plain PROJ strings that need none.
    proj_log_func(context_.get(), nullptr, [](void*, int, const char*) {});
    from_.reset(proj_create(context_.get(), kGridProjection));
    to_.reset(proj_create(context_.get(), grid.projdef.c_str()));
    if (!from_) {
      *error = "PROJ nicht verfügbar";
      return false;
    }
    // The projdef must be a projection from longitude and latitude (radians)
    // to plane coordinates, not a CRS or a pipeline of other units.
    if (!to_ || proj_is_crs(to_.get()) || !proj_angular_input(to_.get(), PJ_FWD) ||
        proj_angular_output(to_.get(), PJ_FWD)) {
      *error = "/where/projdef: von PROJ nicht angenommen";
      return false;
    }
    const PJ_COORD corner = proj_trans(
        to_.get(), PJ_FWD, proj_coord(proj_torad(grid.ul_lon), proj_torad(grid.ul_lat), 0, 0));
    if (!std::isfinite(corner.xy.x) || !std::isfinite(corner.xy.y)) {
      *error = "/where/UL_lon, UL_lat: nicht projizierbar";
      return false;
    }
    corner_x_ = corner.xy.x;
    corner_y_ = corner.xy.y;
    xscale_ = grid.xscale;
    yscale_ = grid.yscale;
    return true;
  }

  // The positions, in HDF5 cells, of the points (i, j) of the 900 x 900
  // grid given in cells from the centre of its south-western cell (i
  // eastwards, j northwards); written to col[k] and row[k].
  void Locate(std::vector<double> i, std::vector<double> j, double* col, double* row) const {
    for (std::size_t k = 0; k < i.size(); ++k) {
      i[k] = kGridWest + (i[k] + 0.5) * kGridCell;
      j[k] = kGridSouth + (j[k] + 0.5) * kGridCell;
    }
    Transform(from_.get(), PJ_INV, i, j);
    Transform(to_.get(), PJ_FWD, i, j);
    for (std::size_t k = 0; k < i.size(); ++k) {
      // A failed point is HUGE_VAL, which stays outside every grid.
      col[k] = (i[k] - corner_x_) / xscale_;
      row[k] = (corner_y_ - j[k]) / yscale_;
    }
  }

 private:
  Context context_;
  Pj from_, to_;
  double corner_x_ = 0, corner_y_ = 0, xscale_ = 1, yscale_ = 1;
};

// Every centre through PROJ.
void LocateEachCentre(const Locator& locator, CellPositions* positions) {
  std::vector<double> i(kCells), j(kCells);
  for (int k = 0; k < kCells; ++k) {
    i[k] = k % kGridSize;
    j[k] = k / kGridSize;
  }
  positions->col.resize(kCells);
  positions->row.resize(kCells);
  locator.Locate(std::move(i), std::move(j), positions->col.data(), positions->row.data());
}

// A lattice of every kLatticeStep-th centre, through PROJ, spans squares in
// which the positions of the centres are interpolated. Where an
// interpolated position lies so near the edge of an HDF5 cell that the
// interpolation might have put it on the wrong side, the centre goes
// through PROJ itself; so every centre lands in the cell it would land in
// point by point, at a small part of the cost.
constexpr int kLatticeStep = 16;
constexpr int kLatticeSide = (kGridSize - 1) / kLatticeStep + 2;
// How much larger than the largest error seen at the probes an error may
// be anywhere, and the error beyond which interpolation does not pay.
constexpr double kErrorSafety = 8;
constexpr double kMaxInterpolationError = 0.01;  // cells

double Fraction(double position) { return position - std::floor(position); }

bool LocateByLattice(const Locator& locator, CellPositions* positions) {
  // The lattice, and probes where bilinear interpolation errs most: the
  // middle of each square and of two of its sides.
  std::vector<double> i, j;
  for (int b = 0; b < kLatticeSide; ++b) {
    for (int a = 0; a < kLatticeSide; ++a) {
      i.push_back(a * kLatticeStep);
      j.push_back(b * kLatticeStep);
    }
  }
  const std::size_t lattice = i.size();
  constexpr double kHalf = kLatticeStep / 2.0;
  for (int b = 0; b + 1 < kLatticeSide; ++b) {
    for (int a = 0; a + 1 < kLatticeSide; ++a) {
      const double probes[][2] = {{kHalf, kHalf}, {kHalf, 0}, {0, kHalf}};
      for (const auto& probe : probes) {
        i.push_back(a * kLatticeStep + probe[0]);
        j.push_back(b * kLatticeStep + probe[1]);
      }
    }
  }
  std::vector<double> col(i.size()), row(i.size());
  const std::vector<double> at_i = i, at_j = j;
  locator.Locate(std::move(i), std::move(j), col.data(), row.data());
  for (double value : col) {
    if (!std::isfinite(value)) return false;
  }
  for (double value : row) {
    if (!std::isfinite(value)) return false;
  }

  // Bilinear interpolation between the four lattice points around (x, y).
  auto square = [](double z) { return std::min(static_cast<int>(z) / kLatticeStep, kLatticeSide - 2); };
  auto interpolate = [&](const std::vector<double>& value, double x, double y) {
    const int a = square(x), b = square(y);
    const double u = (x - a * kLatticeStep) / kLatticeStep, v = (y - b * kLatticeStep) / kLatticeStep;
    const std::size_t k = static_cast<std::size_t>(b) * kLatticeSide + a;
    return (1 - v) * ((1 - u) * value[k] + u * value[k + 1]) +
           v * ((1 - u) * value[k + kLatticeSide] + u * value[k + kLatticeSide + 1]);
  };
  double error = 0;
  for (std::size_t p = lattice; p < col.size(); ++p) {
    error = std::max(error, std::fabs(interpolate(col, at_i[p], at_j[p]) - col[p]));
    error = std::max(error, std::fabs(interpolate(row, at_i[p], at_j[p]) - row[p]));
  }
  if (error > kMaxInterpolationError) return false;
  const double margin = kErrorSafety * error + 1e-9;

  positions->col.resize(kCells);
  positions->row.resize(kCells);
  std::vector<double> near_i, near_j;
  std::vector<int> near;
  // Row by row: first between the lattice rows around it, then along it.
  std::vector<double> col_line(kLatticeSide), row_line(kLatticeSide);
  for (int y = 0; y < kGridSize; ++y) {
    const int b = square(y);
    const double v = static_cast<double>(y - b * kLatticeStep) / kLatticeStep;
    for (int a = 0; a < kLatticeSide; ++a) {
      const std::size_t k = static_cast<std::size_t>(b) * kLatticeSide + a;
      col_line[a] = (1 - v) * col[k] + v * col[k + kLatticeSide];
      row_line[a] = (1 - v) * row[k] + v * row[k + kLatticeSide];
    }
    for (int x = 0; x < kGridSize; ++x) {
      const int a = std::min(x / kLatticeStep, kLatticeSide - 2);
      const double u = static_cast<double>(x - a * kLatticeStep) / kLatticeStep;
      const double c = (1 - u) * col_line[a] + u * col_line[a + 1];
      const double r = (1 - u) * row_line[a] + u * row_line[a + 1];
      const int k = y * kGridSize + x;
      positions->col[k] = c;
      positions->row[k] = r;
      const double fc = Fraction(c), fr = Fraction(r);
      if (fc < margin || fc > 1 - margin || fr < margin || fr > 1 - margin) {
        near.push_back(k);
        near_i.push_back(x);
        near_j.push_back(y);
      }
    }
  }
  std::vector<double> exact_col(near.size()), exact_row(near.size());
  locator.Locate(std::move(near_i), std::move(near_j), exact_col.data(), exact_row.data());
  for (std::size_t n = 0; n < near.size(); ++n) {
    positions->col[near[n]] = exact_col[n];
    positions->row[near[n]] = exact_row[n];
  }
  return true;
}

}  // namespace

bool LocateCellCentres(const GridDescription& grid, CellPositions* positions, std::string* error) {
  Locator locator;
  if (!locator.Open(grid, error)) return false;
  // A projection that fails or bends within the grid goes point by point.
  if (!LocateByLattice(locator, positions)) LocateEachCentre(locator, positions);
  return true;
}

bool LocateEachCellCentre(const GridDescription& grid, CellPositions* positions, std::string* error) {
  Locator locator;
  if (!locator.Open(grid, error)) return false;
  LocateEachCentre(locator, positions);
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
