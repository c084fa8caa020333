// The reprocessed climatology's products lie on a grid of 1100 x 900 cells;
// laid into the tree they are cut to the 900 x 900 grid that the period
// tools read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/rw_product.h"

namespace pluv {

// The 1100 x 900 grid's size stands beside the 900 x 900 grid's in
// common/rw_product.h.

// Where the grids meet: cell (x, y) of the 900 x 900 grid is cell
// (x - kWestColumns, y + kSouthRows) of the 1100 x 900 grid, whose lower-left
// corner lies 80 km east and 100 km south of the other's. The columns 1 to
// kWestColumns of the 900 x 900 grid lie outside the 1100 x 900 grid.
inline constexpr int kWestColumns = 80;
inline constexpr int kSouthRows = 100;

// The word of a cell that the 1100 x 900 grid does not cover: no data
// (flag bit 14, reading 10, value 2500), as outside the radar coverage.
inline constexpr std::uint16_t kNoDataWord = 0x29C4;

// Cuts the whole product of the 1100 x 900 grid in `product`, checked by
// CheckRwProduct(), whose header (byte 3 included) has `header_size` bytes,
// to the product of the 900 x 900 grid, in place: its header with
// "GP 900x 900" and the new length in the BY field, every other field as it
// came; the words of the cells the grids share unchanged, flags included;
// the no-data word in the western columns.
void CropExtendedProduct(std::string* product, std::size_t header_size);

}  // namespace pluv
