// The sums of an hour for every column, taken as the product's cells pass:
// the weight of the column's cells that count (flag nibble reading 0 or 1)
// and the sum of their values times their weights. The areal mean is the
// ratio of the two; both are whole numbers, exact.
//
// The columns' cells are laid out once in the products' order, block by
// block of kBlock cells: runs of whole cells of one column, and single
// parts (a cell shared, or covered in part). An hour looks at each block's
// cells once and skips those that are dry and usable (most of them in most
// hours); a block that counts nowhere takes its weights off as they stand,
// and one whose cells all count sums its runs without judging them again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/rw_product.h"
#include "pluvreihe/areas.h"

namespace pluv {

struct HourSum {
  std::uint64_t weighted = 0;  // sum of weight times value (tenths of a millimetre)
  std::uint64_t weight = 0;    // sum of the weights that count; 0: no cell counts
  bool operator==(const HourSum&) const = default;
};

// The whole cells `first` to first + length - 1 of a block of HourSums, all
// of `column`.
struct ColumnRun {
  std::uint16_t first, length;
  std::uint32_t column;
};
// One column's part of one cell of a block.
struct ColumnPart {
  std::uint32_t cell, column, weight;
};

class HourSums {
 public:
  explicit HourSums(std::span<const Column> columns);

  // A new hour: no cell seen.
  void StartHour();
  // The next run of the product's cells, in product order from its first.
  void AddCells(const RwCells& cells);
  // The sums of the hour, a column each, once all its cells were added.
  std::span<const HourSum> EndHour();

  static constexpr int kBlock = 256;

 private:
  // Where a block's runs and parts begin (they end where the next block's begin).
  struct Block {
    std::uint32_t runs = 0, parts = 0;
  };

  void AddBlock(int block, const std::uint8_t* bytes, int count);

  std::vector<ColumnRun> runs_;
  std::vector<ColumnPart> parts_;
  std::vector<Block> blocks_;  // one more than there are blocks
  std::vector<std::uint64_t> counted_weight_;  // per column: its cells inside the grid
  std::vector<std::uint64_t> weighted_, excluded_;  // per column, for the hour
  std::vector<HourSum> sums_;
  std::uint8_t carry_[2 * kBlock];  // a block's bytes that came in two runs
};

}  // namespace pluv
