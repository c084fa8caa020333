#include "pluvreihe/hour_sums.h"

#include <algorithm>
#include <cstring>

namespace pluv {

namespace {

constexpr int kBlocks = (kCells + HourSums::kBlock - 1) / HourSums::kBlock;

int BlockSize(int block) { return std::min(HourSums::kBlock, kCells - block * HourSums::kBlock); }

// The block of n cell words at `bytes` added to the columns of its runs and
// parts: looked at once in a pass without branches, which the compiler
// turns into vector code, then passed over when it is dry and usable; its
// runs summed without judging the cells again when all count.
PLUV_CELL_LOOPS
void AddBlockCells(const std::uint8_t* __restrict bytes, int n, std::span<const ColumnRun> runs,
                   std::span<const ColumnPart> parts, std::uint64_t* __restrict weighted,
                   std::uint64_t* __restrict excluded) {
  int bad_cells = 0;
  std::uint16_t rain = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t word = CellWordAt(bytes, i);
    const std::uint16_t bad = (word & kExcludingFlags) != 0;
    bad_cells += bad;
    rain |= static_cast<std::uint16_t>(word & (bad ? 0 : kValueMask));
  }
  if (bad_cells == 0 && rain == 0) return;  // dry and usable: adds nothing, takes nothing off
  if (bad_cells == n) {
    // Nothing counts: every weight comes off.
    for (const ColumnRun& run : runs) excluded[run.column] += std::uint64_t{run.length} * kFullCell;
    for (const ColumnPart& part : parts) excluded[part.column] += part.weight;
    return;
  }
  if (bad_cells == 0) {
    for (const ColumnRun& run : runs) {
      std::uint32_t sum = 0;
      for (int i = run.first; i < run.first + run.length; ++i) sum += CellWordAt(bytes, i) & kValueMask;
      weighted[run.column] += std::uint64_t{sum} * kFullCell;
    }
    for (const ColumnPart& part : parts) {
      weighted[part.column] += std::uint64_t{part.weight} * CellValue(CellWordAt(bytes, part.cell));
    }
    return;
  }
  for (const ColumnRun& run : runs) {
    std::uint32_t sum = 0, bad_in_run = 0;
    for (int i = run.first; i < run.first + run.length; ++i) {
      const std::uint16_t word = CellWordAt(bytes, i);
      const std::uint16_t bad = (word & kExcludingFlags) != 0;
      bad_in_run += bad;
      sum += bad ? 0 : word & kValueMask;
    }
    weighted[run.column] += std::uint64_t{sum} * kFullCell;
    excluded[run.column] += std::uint64_t{bad_in_run} * kFullCell;
  }
  for (const ColumnPart& part : parts) {
    const std::uint16_t word = CellWordAt(bytes, part.cell);
    if (IsUsable(word)) {
      weighted[part.column] += std::uint64_t{part.weight} * CellValue(word);
    } else {
      excluded[part.column] += part.weight;
    }
  }
}

}  // namespace

HourSums::HourSums(std::span<const Column> columns)
    : blocks_(kBlocks + 1), counted_weight_(columns.size()), weighted_(columns.size()),
      excluded_(columns.size()), sums_(columns.size()) {
  // Every column's (column, weight) of each cell, the cells in product
  // order and a cell's columns in theirs: counted, then placed.
  struct Entry {
    std::uint32_t column, weight;
  };
  std::vector<std::uint32_t> end(kCells, 0);  // where the entries of each cell end
  for (const Column& column : columns) {
    for (const CellWeight& w : column.cells) ++end[w.cell];
  }
  std::uint32_t total = 0;
  for (std::uint32_t& at : end) at = total += at;
  std::vector<Entry> entries(total);
  for (std::uint32_t c = columns.size(); c-- > 0;) {
    for (const CellWeight& w : columns[c].cells) {
      entries[--end[w.cell]] = {c, w.weight};  // from the back: end[] becomes each cell's beginning
      counted_weight_[c] += w.weight;
    }
  }
  for (int block = 0; block < kBlocks; ++block) {
    blocks_[block] = {static_cast<std::uint32_t>(runs_.size()), static_cast<std::uint32_t>(parts_.size())};
    for (int cell = block * kBlock; cell < block * kBlock + BlockSize(block); ++cell) {
      const std::uint32_t from = end[cell], to = cell + 1 < kCells ? end[cell + 1] : total;
      if (from == to) continue;
      const auto at = static_cast<std::uint16_t>(cell - block * kBlock);
      const Entry first = entries[from];
      if (to - from == 1 && first.weight == kFullCell) {
        // A whole cell: it lengthens the run before it when that ends next to it.
        if (runs_.size() > blocks_[block].runs && runs_.back().column == first.column &&
            runs_.back().first + runs_.back().length == at) {
          ++runs_.back().length;
        } else {
          runs_.push_back({at, 1, first.column});
        }
      } else {
        for (std::uint32_t k = from; k < to; ++k) parts_.push_back({at, entries[k].column, entries[k].weight});
      }
    }
  }
  blocks_[kBlocks] = {static_cast<std::uint32_t>(runs_.size()), static_cast<std::uint32_t>(parts_.size())};
}

void HourSums::StartHour() {
  std::fill(weighted_.begin(), weighted_.end(), 0);
  std::fill(excluded_.begin(), excluded_.end(), 0);
}

void HourSums::AddCells(const RwCells& cells) {
  const std::uint8_t* bytes = cells.bytes;
  int k = cells.first;
  const int end = cells.first + cells.count;
  while (k < end) {
    const int block = k / kBlock;
    const int start = block * kBlock, size = BlockSize(block);
    const int from = k - start;
    const int take = std::min(end - k, size - from);
    if (from == 0 && take == size) {
      AddBlock(block, bytes, size);  // whole in this run
    } else {
      std::memcpy(carry_ + 2 * from, bytes, 2 * static_cast<std::size_t>(take));
      if (from + take == size) AddBlock(block, carry_, size);
    }
    bytes += 2 * static_cast<std::size_t>(take);
    k += take;
  }
}

void HourSums::AddBlock(int block, const std::uint8_t* bytes, int count) {
  const Block first = blocks_[block], last = blocks_[block + 1];
  if (first.runs == last.runs && first.parts == last.parts) return;  // no column's cell
  AddBlockCells(bytes, count, std::span(runs_).subspan(first.runs, last.runs - first.runs),
                std::span(parts_).subspan(first.parts, last.parts - first.parts), weighted_.data(), excluded_.data());
}

std::span<const HourSum> HourSums::EndHour() {
  for (std::size_t c = 0; c < sums_.size(); ++c) {
    sums_[c] = {weighted_[c], counted_weight_[c] - excluded_[c]};
  }
  return sums_;
}

}  // namespace pluv
