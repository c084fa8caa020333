#include "pluvaccum/summing.h"

#include <algorithm>

namespace pluv {

namespace {

// Cells judged together: a run of cells with nothing to add (dry, or not
// usable: most of the grid in most hours) costs a look at their values, and
// their sums stay untouched in memory.
constexpr int kBlock = 256;

// One pass over a run of cells. The pointers do not overlap, which lets the
// loop run on vectors.
void AddInto(const std::uint8_t* __restrict bytes, int n, std::uint16_t* __restrict recent) {
  for (int i = 0; i < n; ++i) {
    const std::uint16_t word = CellWordAt(bytes, i);
    // Without a branch: an unusable cell adds 0.
    const std::uint16_t keep = (word & kExcludingFlags) == 0 ? kValueMask : 0;
    recent[i] = static_cast<std::uint16_t>(recent[i] + (word & keep));
  }
}

}  // namespace

SumGrid::SumGrid() : recent_(kCells, 0), Summe_(kCells, 0) {}

PLUV_CELL_LOOPS
void SumGrid::AddCells(const RwCells& cells) {
  if (cells.first == 0) {
    // A new product: the one before it is complete.
    recent_bound_ += product_peak_;
    product_peak_ = 0;
    if (recent_bound_ > kRecentLimit) Settle();
  }
  for (int i = 0; i < cells.count; i += kBlock) {
    const int n = std::min(kBlock, cells.count - i);
    const std::uint8_t* bytes = cells.bytes + 2 * i;
    const int peak = PeakJudgedValue(bytes, n);
    if (peak <= 0) continue;  // nothing to add
    AddInto(bytes, n, recent_.data() + cells.first + i);
    if (peak > product_peak_) product_peak_ = peak;
  }
}

void SumGrid::Settle() {
  for (int k = 0; k < kCells; ++k) {
    Summe_[k] += recent_[k];
    recent_[k] = 0;
  }
  recent_bound_ = 0;
  product_peak_ = 0;
}

const std::int64_t* SumGrid::Summe() {
  Settle();
  return Summe_.data();
}

}  // namespace pluv
