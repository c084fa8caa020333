#include "pluvdauer/hour_ring.h"

#include <gtest/gtest.h>

#include "cells.h"

namespace pluv {
namespace {

// Whether cell c of a tile is set in its usable bits.
bool Usable(const TileHour& hour, int c) { return (UsableBits(hour)[c / 64] >> (c % 64)) & 1; }

TEST(HourRing, KeepsEachTileAsItsKindNeeds) {
  // Tile 0 dry and usable; tile 1 no data; tile 2 rain in cell (3, 2) of it
  // and one cell flagged; tile 3 rain of reading 1 with a third unusable.
  const auto bytes = CellBytes([](int k) -> std::uint16_t {
    const int x = k % kGridSize, y = k / kGridSize;
    if (y >= kTileSide) return 0;
    switch (x / kTileSide) {
      case 1: return 0x29C4;
      case 2: return x % kTileSide == 3 && y == 2 ? 700 : x % kTileSide == 4 && y == 9 ? 0x8000 : 0;
      case 3: return y % 3 == 0 ? 0x2000 : static_cast<std::uint16_t>(0x1000 | (x + y));
      default: return 0;
    }
  });
  HourRing ring(3, 2 * HourRing::kMostBytesOfAnHour);
  ring.BeginHour(7);
  InRuns(bytes, 1'234, [&](const RwCells& cells) { ring.AddCells(cells); });

  const TileHour dry = ring.At(7, 0);
  EXPECT_EQ(dry.usable_cells, kTileCells);
  EXPECT_EQ(dry.peak, 0);
  EXPECT_EQ(dry.values, nullptr);
  EXPECT_TRUE(Usable(dry, 0) && Usable(dry, kTileCells - 1));

  const TileHour none = ring.At(7, 1);
  EXPECT_EQ(none.usable_cells, 0);
  EXPECT_EQ(none.values, nullptr);
  EXPECT_FALSE(Usable(none, 17));

  const TileHour shower = ring.At(7, 2);
  EXPECT_EQ(shower.usable_cells, kTileCells - 1);
  EXPECT_EQ(shower.peak, 700);
  ASSERT_NE(shower.values, nullptr);
  EXPECT_EQ(shower.values[2 * kTileSide + 3], 700);
  EXPECT_EQ(shower.values[9 * kTileSide + 4], 0);  // flagged: no value
  EXPECT_FALSE(Usable(shower, 9 * kTileSide + 4));
  EXPECT_TRUE(Usable(shower, 2 * kTileSide + 3));

  const TileHour third = ring.At(7, 3);
  EXPECT_EQ(third.usable_cells, kTileCells - kTileCells / 3);
  EXPECT_EQ(third.peak, 4 * kTileSide - 1 + kTileSide - 1);  // x + y at the tile's corner
  for (int c = 0; c < kTileCells; ++c) {
    const int x = 3 * kTileSide + c % kTileSide, y = c / kTileSide;
    ASSERT_EQ(Usable(third, c), y % 3 != 0) << c;
    ASSERT_EQ(third.values[c], y % 3 == 0 ? 0 : x + y) << c;
  }
  // The bits beyond the tile's cells are set, whatever its kind.
  EXPECT_EQ(UsableBits(none).back() >> (kTileCells % 64), UsableBits(dry).back() >> (kTileCells % 64));
}

TEST(HourRing, HoursItDoesNotHoldHaveNoUsableCell) {
  const auto rain = CellBytes([](int) -> std::uint16_t { return 5; });
  HourRing ring(2, 4 * HourRing::kMostBytesOfAnHour);
  for (const int hour : {0, 1, 3}) {  // hour 2 without product
    ring.BeginHour(hour);
    InRuns(rain, 65'536, [&](const RwCells& cells) { ring.AddCells(cells); });
  }
  // Slot 0 holds hour 0 (hour 2 had no product to replace it), slot 1 hour 3.
  EXPECT_EQ(ring.At(-1, 0).usable_cells, 0);  // before the period
  EXPECT_EQ(ring.At(0, 450).peak, 5);
  EXPECT_EQ(ring.At(1, 450).usable_cells, 0);  // replaced by hour 3
  EXPECT_EQ(ring.At(2, 450).usable_cells, 0);  // no product
  EXPECT_EQ(ring.At(3, 899).usable_cells, kTileCells);
  EXPECT_EQ(ring.At(5, 899).usable_cells, 0);  // not yet read
}

// The arena holds the hours' bits and values until they are given back,
// oldest first; it tells whether another hour would fit whatever it holds.
TEST(HourRing, ArenaGivenBackHourByHour) {
  const auto rain = CellBytes([](int k) -> std::uint16_t { return k % 3 ? 7 : 0x2000; });  // every tile: bits, values
  const std::size_t hour_bytes = std::size_t{kTiles} * (HourRing::kBitsBytes + HourRing::kValuesBytes);
  HourRing ring(8, 3 * HourRing::kMostBytesOfAnHour);
  EXPECT_EQ(hour_bytes, HourRing::kMostBytesOfAnHour);
  for (const int hour : {0, 1}) {
    ASSERT_TRUE(ring.RoomForAnHour()) << hour;
    ring.BeginHour(hour);
    InRuns(rain, 65'536, [&](const RwCells& cells) { ring.AddCells(cells); });
  }
  EXPECT_FALSE(ring.RoomForAnHour());
  EXPECT_EQ(ring.BytesFrom(0), 2 * hour_bytes);
  EXPECT_EQ(ring.BytesFrom(1), hour_bytes);
  EXPECT_EQ(ring.BytesFrom(2), 0u);
  ring.ReleaseBefore(1);
  EXPECT_TRUE(ring.RoomForAnHour());
  // The next hours turn round the arena's end; what is held stays as it was.
  for (const int hour : {4, 5, 6}) {
    ring.BeginHour(hour);
    InRuns(rain, 65'536, [&](const RwCells& cells) { ring.AddCells(cells); });
    ring.ReleaseBefore(hour);
    ASSERT_TRUE(ring.RoomForAnHour()) << hour;
    for (const int tile : {0, 450, 899}) {
      const TileHour held = ring.At(hour, tile);
      ASSERT_EQ(held.usable_cells, kTileCells - kTileCells / 3) << hour;
      ASSERT_EQ(held.peak, 7) << hour;
      ASSERT_EQ(held.values[1], 7) << hour;
      ASSERT_EQ(held.values[0], 0) << hour;
      ASSERT_FALSE(Usable(held, 0)) << hour;
    }
  }
}

TEST(HourRing, TileOrder) {
  EXPECT_EQ(TileOrderIndex(CellIndex(1, 1)), 0);
  EXPECT_EQ(TileOrderIndex(CellIndex(2, 1)), 1);
  EXPECT_EQ(TileOrderIndex(CellIndex(1, 2)), kTileSide);
  EXPECT_EQ(TileOrderIndex(CellIndex(31, 1)), kTileCells);
  EXPECT_EQ(TileOrderIndex(CellIndex(1, 31)), kTilesAcross * kTileCells);
  EXPECT_EQ(TileOrderIndex(CellIndex(900, 900)), kCells - 1);
}

}  // namespace
}  // namespace pluv
