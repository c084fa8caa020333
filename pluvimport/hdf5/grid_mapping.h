// The cell table of an HDF5 grid: for every cell of the 900 x 900 grid,
// the HDF5 cell that holds its centre.
//
// The 900 x 900 grid lies in the polar stereographic projection on the
// sphere of radius 6370.04 km, true to scale at 60° N, central meridian
// 10° E; its south-western corner is at (-523.4622, -4658.645) km and its
// cells are 1 km wide. A cell centre's longitude and latitude on that
// sphere are taken as WGS84 coordinates (no datum shift) and projected
// with the HDF5 file's own projection.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace pluv {

// The grid of an HDF5 file as /where describes it. Row 0 is the northern
// row; the upper-left corner is the outer corner of cell (0, 0).
struct GridDescription {
  std::string projdef;            // a PROJ string
  double ul_lon = 0, ul_lat = 0;  // the upper-left corner, degrees
  double xscale = 0, yscale = 0;  // the cell size in projected units
  int xsize = 0, ysize = 0;       // columns, rows
  auto operator<=>(const GridDescription&) const = default;
};

// Where the centres of the 900 x 900 cells lie on an HDF5 grid, in product
// order (row 1, the southern row, first): in cells from the upper-left
// corner, `col` eastwards and `row` southwards. Not finite where the
// projection fails.
struct CellPositions {
  std::vector<double> col, row;
};

// Locates the cell centres with PROJ; false with `error` set when PROJ
// rejects the projdef or cannot project the upper-left corner. Centres are
// interpolated in a lattice that PROJ projects, and projected one by one
// where that could change the cell that holds them.
bool LocateCellCentres(const GridDescription& grid, CellPositions* positions, std::string* error);
// The same with every centre projected by PROJ (for comparison).
bool LocateEachCellCentre(const GridDescription& grid, CellPositions* positions, std::string* error);

// The table entry of a cell whose centre lies outside the HDF5 grid.
constexpr std::int32_t kOutsideGrid = -1;

// For every position, the index row * xsize + col of the HDF5 cell that
// holds it, or kOutsideGrid.
std::vector<std::int32_t> CellTable(const GridDescription& grid, const CellPositions& positions);

}  // namespace pluv
