// The last hours of products, as pluvdauer sums its windows from them: the
// grid cut into tiles of 30 x 30 cells, and for each hour and tile only
// what its cells need. Most tiles in most hours are dry or outside the
// radar's reach: such a tile keeps no cells at all, a tile with some
// unusable cells keeps which ones, a tile with rain keeps its values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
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
  // What an hour's tiles take of the arena at most: each its bits and its
  // values, each block in whole words of 8 bytes.
  static constexpr std::size_t kWord = 8;
  static constexpr std::size_t kBitsBytes = sizeof(TileBits);
  static constexpr std::size_t kValuesBytes = kTileCells * sizeof(std::uint16_t);
  static_assert(kBitsBytes % kWord == 0 && kValuesBytes % kWord == 0);
  static constexpr std::size_t kMostBytesOfAnHour = std::size_t{kTiles} * (kBitsBytes + kValuesBytes);

  // The facts of `slots` hours, hour h in slot h % slots, and an arena of
  // `arena_bytes` for the bits and values of their tiles, given back hour
  // by hour, oldest first.
  HourRing(int slots, std::size_t arena_bytes);
  HourRing(const HourRing&) = delete;
  HourRing& operator=(const HourRing&) = delete;

  // What the ring takes at most, in bytes.
  static std::size_t BytesFor(int slots, std::size_t arena_bytes);

  // Whether the arena has room for one more hour, whatever it holds.
  bool RoomForAnHour() const;
  // The bytes the arena holds of the hours from `hour` on.
  std::size_t BytesFrom(std::int64_t hour) const;
  // Gives back the arena's room of the hours before `hour`.
  void ReleaseBefore(std::int64_t hour);

  // The product of hour `hour` (from 0, the period's first, later than any
  // before) begins: its facts replace those of the hour `slots` before it.
  // Needs RoomForAnHour().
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
  // What the ring knows of a tile in an hour.
  struct TileFacts {
    std::uint16_t usable_cells = 0;
    std::uint16_t peak = 0;
    std::uint32_t at = 0;  // where its bits, then its values lie in the arena
  };

  // Keeps the tiles of the band just completed.
  void StoreBand(int band);
  // Keeps the usable cells and the values of the band's tile whose first
  // column is `first`; `usable` counts the usable cells of each column.
  void StoreUsable(int first, int unusable, const std::int16_t* usable, TileBits& bits) const;
  void StoreValues(int first, std::uint16_t* __restrict values) const;
  // Room for `bytes` in the arena, after the hours' before it.
  std::uint32_t Take(std::size_t bytes);

  const int slots_;
  std::vector<std::int64_t> hour_;  // the hour each slot holds
  std::vector<TileFacts> facts_;    // slot x tile
  // The arena, taken without being cleared: only the pages used are
  // touched. The bytes held lie from `tail_` on to `head_`, round its end
  // when `head_` lies before `tail_`; a block that would not fit before
  // the end goes to the start.
  const std::size_t arena_size_;
  std::unique_ptr<std::byte[]> arena_;
  std::size_t head_ = 0, tail_ = 0;
  // The hours held in the arena, oldest first, with where they begin.
  std::deque<std::pair<std::int64_t, std::size_t>> held_;
  int slot_ = 0;                    // the slot of the hour being read
  std::vector<std::int16_t> band_;  // the band being read, its cells judged (JudgedValue())
  // Per column of the band: its largest judged value, its usable cells.
  std::vector<std::int16_t> peak_, usable_;
};

}  // namespace pluv
