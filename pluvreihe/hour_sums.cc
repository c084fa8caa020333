#include "pluvreihe/hour_sums.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace pluv {

namespace {

constexpr int kBlocks = (kCells + HourSums::kBlock - 1) / HourSums::kBlock;

int BlockSize(int block) { return std::min(HourSums::kBlock, kCells - block * HourSums::kBlock); }

// How many of n cell words are not usable, and whether any usable one holds
// rain: one pass without branches, which the compiler turns into vector code.
struct BlockLook {
  int excluded;
  std::uint16_t rain;
};

PLUV_CELL_LOOPS
BlockLook LookAt(const std::uint8_t* __restrict bytes, int n) {
  int excluded = 0;
  std::uint16_t rain = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t word = CellWordAt(bytes, i);
    const std::uint16_t bad = (word & kExcludingFlags) != 0;
    excluded += bad;
    rain |= static_cast<std::uint16_t>(word & (bad ? 0 : kValueMask));
  }
  return {excluded, rain};
}

// The values of the usable cells of a run summed, and its cells not usable counted.
PLUV_CELL_LOOPS
void SumRun(const std::uint8_t* __restrict bytes, int n, std::uint32_t* values, std::uint32_t* excluded) {
  std::uint32_t sum = 0, bad_cells = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t word = CellWordAt(bytes, i);
    const std::uint16_t bad = (word & kExcludingFlags) != 0;
    bad_cells += bad;
    sum += bad ? 0 : word & kValueMask;
  }
  *values = sum;
  *excluded = bad_cells;
}

}  // namespace

HourSums::HourSums(std::span<const Column> columns)
    : blocks_(kBlocks + 1), counted_weight_(columns.size()), weighted_(columns.size()),
      excluded_(columns.size()), sums_(columns.size()) {
  // Every (cell, column, weight), in product order.
  std::vector<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>> entries;
  for (std::uint32_t c = 0; c < columns.size(); ++c) {
    for (const CellWeight& w : columns[c].cells) {
      entries.emplace_back(w.cell, c, w.weight);
      counted_weight_[c] += w.weight;
    }
  }
  std::sort(entries.begin(), entries.end());
  std::size_t i = 0;
  for (int block = 0; block < kBlocks; ++block) {
    blocks_[block] = {static_cast<std::uint32_t>(runs_.size()), static_cast<std::uint32_t>(parts_.size())};
    const int end = block * kBlock + BlockSize(block);
    while (i < entries.size() && std::get<0>(entries[i]) < end) {
      const auto [cell, column, weight] = entries[i];
      std::size_t shared = 1;  // the entries of this cell
      while (i + shared < entries.size() && std::get<0>(entries[i + shared]) == cell) ++shared;
      const auto at = static_cast<std::uint8_t>(cell - block * kBlock);
      if (shared == 1 && weight == kFullCell) {
        // A whole cell: it lengthens the run before it when that ends next to it.
        if (runs_.size() > blocks_[block].runs && runs_.back().column == column &&
            runs_.back().first + runs_.back().length == at) {
          ++runs_.back().length;
        } else {
          runs_.push_back({at, 1, column});
        }
      } else {
        for (std::size_t k = 0; k < shared; ++k) {
          parts_.push_back({at, std::get<1>(entries[i + k]), std::get<2>(entries[i + k])});
        }
      }
      i += shared;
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
  const BlockLook look = LookAt(bytes, count);
  if (look.excluded == 0 && look.rain == 0) return;  // dry and usable: adds nothing, takes nothing off
  if (look.excluded == count) {
    // Nothing counts: every weight comes off.
    for (std::uint32_t r = first.runs; r < last.runs; ++r) {
      excluded_[runs_[r].column] += std::uint64_t{runs_[r].length} * kFullCell;
    }
    for (std::uint32_t p = first.parts; p < last.parts; ++p) excluded_[parts_[p].column] += parts_[p].weight;
    return;
  }
  for (std::uint32_t r = first.runs; r < last.runs; ++r) {
    const Run& run = runs_[r];
    std::uint32_t values, bad;
    SumRun(bytes + 2 * run.first, run.length, &values, &bad);
    weighted_[run.column] += std::uint64_t{values} * kFullCell;
    excluded_[run.column] += std::uint64_t{bad} * kFullCell;
  }
  for (std::uint32_t p = first.parts; p < last.parts; ++p) {
    const Part& part = parts_[p];
    const std::uint16_t word = CellWordAt(bytes, part.cell);
    if (IsUsable(word)) {
      weighted_[part.column] += std::uint64_t{part.weight} * CellValue(word);
    } else {
      excluded_[part.column] += part.weight;
    }
  }
}

std::span<const HourSum> HourSums::EndHour() {
  for (std::size_t c = 0; c < sums_.size(); ++c) {
    sums_[c] = {weighted_[c], counted_weight_[c] - excluded_[c]};
  }
  return sums_;
}

}  // namespace pluv
