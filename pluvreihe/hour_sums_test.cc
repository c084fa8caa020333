// The hourly sums against a plain model that walks each column's cells,
// for columns of every kind (whole cells in runs, parts of cells, cells
// shared by several columns, the grid's last cells) and products of every
// kind of cell, handed over in runs of any length.
#include "pluvreihe/hour_sums.h"

#include <gtest/gtest.h>

#include <random>

#include "cells.h"

namespace pluv {
namespace {

std::vector<HourSum> Model(const std::vector<Column>& columns, const std::vector<std::uint8_t>& bytes) {
  std::vector<HourSum> sums;
  for (const Column& column : columns) {
    HourSum sum;
    for (const CellWeight& w : column.cells) {
      const std::uint16_t word = static_cast<std::uint16_t>(bytes[2 * w.cell] | bytes[2 * w.cell + 1] << 8);
      const int reading = FlagReading(word);
      if (reading == 0 || reading == 1) {
        sum.weighted += std::uint64_t{w.weight} * (word & 0x0FFF);
        sum.weight += w.weight;
      }
    }
    sums.push_back(sum);
  }
  return sums;
}

std::vector<Column> SomeColumns(std::mt19937& random) {
  std::vector<Column> columns;
  // Rectangles of whole cells, with parts at their edges.
  for (int k = 0; k < 6; ++k) {
    Column& column = columns.emplace_back();
    const int x0 = static_cast<int>(random() % 800), y0 = static_cast<int>(random() % 800);
    const int w = 1 + static_cast<int>(random() % 90), h = 1 + static_cast<int>(random() % 40);
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
        const std::uint32_t weight = edge && random() % 2 ? static_cast<std::uint32_t>(random() % kFullCell) + 1 : kFullCell;
        column.cells.push_back({CellIndex(x + 1, y + 1), weight});
      }
    }
  }
  // Points, two of them in the same cell; the grid's first and last cells.
  for (const int cell : {CellIndex(5, 7), CellIndex(5, 7), 0, kCells - 1, kCells - 17}) {
    columns.push_back({"", {{cell, kFullCell}}, 1});
  }
  // Everything, whole.
  Column& all = columns.emplace_back();
  for (int cell = 0; cell < kCells; ++cell) all.cells.push_back({cell, kFullCell});
  return columns;
}

TEST(HourSums, AsTheModelForEveryKindOfCellAndRun) {
  std::mt19937 random(20261214);
  const std::vector<Column> columns = SomeColumns(random);
  HourSums sums(columns);
  // The products: dry, rain everywhere, rain with flags of every reading,
  // nothing usable, and blocks of each.
  const std::vector<std::function<std::uint16_t(int)>> products = {
      [](int) { return std::uint16_t{0}; },
      [](int k) { return static_cast<std::uint16_t>(k % 4096); },
      [&](int) { return static_cast<std::uint16_t>(random() & 0xFFFF); },
      [](int) { return std::uint16_t{0x29C4}; },
      [&](int k) {
        const int block = k / HourSums::kBlock % 5;
        return static_cast<std::uint16_t>(block == 0 ? 0 : block == 1 ? 0x29C4 : block == 2 ? 0x1000 | 7
                                          : block == 3 ? (random() % 3 ? 0 : random() & 0xFFFF) : 4095);
      },
  };
  for (std::size_t p = 0; p < products.size(); ++p) {
    const std::vector<std::uint8_t> bytes = CellBytes(products[p]);
    const std::vector<HourSum> expected = Model(columns, bytes);
    for (const int run : {kCells, 32768, 1000, 63, 1}) {
      sums.StartHour();
      InRuns(bytes, run, [&](const RwCells& cells) { sums.AddCells(cells); });
      const std::span<const HourSum> got = sums.EndHour();
      ASSERT_EQ(std::vector<HourSum>(got.begin(), got.end()), expected) << "product " << p << ", runs of " << run;
    }
  }
}

}  // namespace
}  // namespace pluv
