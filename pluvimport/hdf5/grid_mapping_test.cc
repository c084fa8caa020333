#include "pluvimport/hdf5/grid_mapping.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

GridDescription RealGrid() {
  GridDescription grid;
  grid.projdef =
      "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=10 +a=6378137 +b=6356752.3142451802 +no_defs "
      "+x_0=543196.83521776402 +y_0=3622588.8619310018 +units=m";
  grid.ul_lon = 1.46330151;
  grid.ul_lat = 55.86208711;
  grid.xscale = grid.yscale = 1000;
  grid.xsize = 1100;
  grid.ysize = 1200;
  return grid;
}

// The table from the lattice is the table of every centre through PROJ.
TEST(GridMapping, LatticeGivesTheCellsOfEachCentre) {
  std::vector<GridDescription> grids(5, RealGrid());
  grids[1].xscale = grids[1].yscale = 4000;  // coarse: part of the grid outside
  grids[1].xsize = grids[1].ysize = 200;
  grids[2].projdef = "+proj=laea +lat_0=51 +lon_0=9 +ellps=WGS84 +units=m";  // another projection
  grids[2].ul_lon = 2;
  grids[2].ul_lat = 56;
  grids[3].xscale = grids[3].yscale = 1;  // metre cells: interpolation does not pay
  grids[3].xsize = grids[3].ysize = 10000;
  grids[4].ul_lon = 1.4633;  // the corner as the sample file rounds it
  for (const GridDescription& grid : grids) {
    CellPositions fast, each;
    std::string error;
    ASSERT_TRUE(LocateCellCentres(grid, &fast, &error)) << error;
    ASSERT_TRUE(LocateEachCellCentre(grid, &each, &error)) << error;
    EXPECT_TRUE(CellTable(grid, fast) == CellTable(grid, each)) << grid.projdef << " " << grid.xscale;
  }
}

}  // namespace
}  // namespace pluv
