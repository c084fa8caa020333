// The last hours of products, as pluvdauer sums its windows from them: the
// grid cut into tiles of 30 x 30 cells, and for each hour and tile only
// what its cells need. Most tiles in most hours are dry or outside the
// radar's reach: such a tile keeps no cells at all, a tile with some
// unusable cells keeps which ones, a tile with rain keeps its values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/rw_product.h"

namespace pluv {

// The tiles: kTilesAcross x kTilesAcross tiles of kTileSide x kTileSide
// cells. Tile t holds the rows (t / kTilesAcross) * kTileSide on and the
// columns (t % kTilesAcross) * kTileSide on; its cells lie row by row.
constexpr int kTileSide = 30;
constexpr int kTilesAcross = kGridSize / kTileSide;
constexpr int kTiles = kTilesAcross * kTilesAcross;
constexpr int kTileCells = kTileSide * kTileSide;
static_assert(kTilesAcross * kTileSide == kGridSize);

// Where the cell of index k in product order lies in tile order (tile by
// tile, each tile's cells row by row).
constexpr int TileOrderIndex(int k) {
  const int y = k / kGridSize, x = k % kGridSize;
  return ((y / kTileSide) * kTilesAcross + x / kTileSide) * kTileCells + (y % kTileSide) * kTileSide + x % kTileSide;
}

// A tile's cells as bits, cell k at bit k % 64 of word k / 64; the bits
// beyond the last cell are set.
constexpr int kTileWords = (kTileCells + 63) / 64;
using TileBits = std::array<std::uint64_t, kTileWords>;

// What the ring holds of one tile in one hour.
struct TileHour {
  // How many cells were usable (reading 0 or 1): 0 to kTileCells.
  std::uint16_t usable_cells = 0;
  // The largest value of a usable cell; 0 when all are 0 (or none is usable).
  std::uint16_t peak = 0;
  // Some cells usable, not all: the bits of the usable ones.
  const TileBits* usable = nullptr;
  // peak > 0: the value of each cell, 0 for an unusable one.
  const std::uint16_t* values = nullptr;
};

// The usable cells of `hour` as bits, whatever its kind.
const TileBits& UsableBits(const TileHour& hour);

class HourRing {
 public:
  // Room for `slots` hours: the hour h takes slot h % slots.
  explicit HourRing(int slots);
  HourRing(const HourRing&) = delete;
  HourRing& operator=(const HourRing&) = delete;

  // What the ring takes at most, in bytes, for `slots` hours.
  static std::size_t BytesFor(int slots);

  // The product of hour `hour` (from 0, the period's first) begins: it
  // replaces the hour `slots` before it.
  void BeginHour(std::int64_t hour);
  // Takes a run of the product's cells, as the reader hands them, from its
  // first cell on.
  void AddCells(const RwCells& cells);

  // Tile `tile` in hour `hour`: no cell usable for an hour the ring does not
  // hold (one without product, one before the period).
  TileHour At(std::int64_t hour, int tile) const;

 private:
  // Rows of the grid taken together: one row of tiles.
  static constexpr int kBandCells = kTileSide * kGridSize;
  // Keeps the tiles of the band just completed.
  void StoreBand(int band);
  // Keeps the usable cells and the values of the band's tile whose first
  // column is `first`; `usable` counts the usable cells of each column.
  void StoreUsable(int first, int unusable, const std::int16_t* usable, TileBits& bits) const;
  void StoreValues(int first, std::uint16_t* __restrict values) const;
  // Where tile `tile` of slot `slot` lies: a tile's hours side by side,
  // which the sums of a tile's windows read one after the other.
  std::size_t Index(int tile, int slot) const { return static_cast<std::size_t>(tile) * slots_ + slot; }
  // The usable bits of an hour lie together, written tile after tile.
  static std::size_t BitsIndex(int tile, int slot) { return static_cast<std::size_t>(slot) * kTiles + tile; }

  const int slots_;
  std::vector<std::int64_t> hour_;  // the hour each slot holds
  std::vector<std::uint16_t> usable_cells_;  // tile x slot
  std::vector<std::uint16_t> peak_;
  // Taken without being cleared: only the pages of the tiles kept are touched.
  std::unique_ptr<TileBits[]> bits_;         // slot x tile
  std::unique_ptr<std::uint16_t[]> values_;  // tile x slot x kTileCells
  int slot_ = 0;                             // the slot of the hour being read
  std::vector<std::int16_t> band_;           // the band being read, its cells judged (JudgedValue())
};

}  // namespace pluv
