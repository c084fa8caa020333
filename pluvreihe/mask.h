// The areas of a mask: an ESRI ASCII raster on the products' grid (900 x
// 900 cells of 1 km, its south-western corner that of the .prj files, as
// gdal_rasterize makes it onto their extent), its numbers with a decimal
// point or comma. Cells of the same whole number form one area; 0 and the
// NODATA value belong to none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

struct MaskArea {
  std::int64_t number = 0;
  std::vector<std::int32_t> cells;  // indices in product order, ascending
};

// The areas of the raster `file`, by ascending number. Fails with
// EInputError when the raster is not on the grid (another size, corner or
// cell size), a value is no whole number, values are missing or too many,
// or no cell belongs to an area.
std::vector<MaskArea> ReadMask(Platform& platform, const std::string& file);

}  // namespace pluv
