#include "pluvdauer/hour_ring.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pluv {

namespace {

constexpr std::int64_t kNoHour = std::numeric_limits<std::int64_t>::min();

// The n cells of a run within a row judged (JudgedValue(): the value of a
// usable cell, negative for any other), and taken into their columns'
// largest judged value and usable cells.
void Judge(const std::uint8_t* __restrict bytes, int n, std::int16_t* __restrict judged,
           std::int16_t* __restrict peak, std::int16_t* __restrict usable) {
  for (int i = 0; i < n; ++i) {
    const std::int16_t value = JudgedValue(CellWordAt(bytes, i)), most = peak[i];
    judged[i] = value;
    peak[i] = value > most ? value : most;
    // A usable cell's judged value has its sign bit clear: adds 1.
    usable[i] = static_cast<std::int16_t>(usable[i] + 1 + (value >> 15));
  }
}

// Eight bytes of 0 or 1, byte k at bit 8 k, times this has the bits of the
// eight in its top byte, byte k's at bit k.
constexpr std::uint64_t kGatherBits = 0x0102040810204080;

// Up to this many unusable cells of a tile are found column by column.
constexpr int kFewUnusable = 16;

constexpr TileBits kAllCells = [] {
  TileBits bits{};
  for (std::uint64_t& word : bits) word = ~std::uint64_t{0};
  return bits;
}();
constexpr TileBits kNoCells = [] {
  TileBits bits{};
  bits.back() = ~std::uint64_t{0} << (kTileCells % 64);  // the bits beyond the tile
  return bits;
}();
static_assert(kTileCells % 64 != 0);

}  // namespace

HourRing::HourRing(int slots, std::size_t arena_bytes)
    : slots_(slots),
      hour_(slots, kNoHour),
      facts_(static_cast<std::size_t>(slots) * kTiles),
      arena_size_(arena_bytes / kWord * kWord),
      arena_(new std::byte[arena_size_]),
      band_(kBandCells),
      peak_(kGridSize),
      usable_(kGridSize) {}

std::size_t HourRing::BytesFor(int slots, std::size_t arena_bytes) {
  return static_cast<std::size_t>(slots) * (sizeof(std::int64_t) + kTiles * sizeof(TileFacts)) + arena_bytes +
         kBandCells * sizeof(std::int16_t);
}

namespace {

// What an hour may leave unused where the arena turns round: a block.
constexpr std::size_t kLargestBlock = HourRing::kBitsBytes + HourRing::kValuesBytes;

}  // namespace

bool HourRing::RoomForAnHour() const {
  const std::size_t free = held_.empty() ? arena_size_ : head_ >= tail_ ? arena_size_ - head_ + tail_ : tail_ - head_;
  return free >= kMostBytesOfAnHour + kLargestBlock;
}

std::size_t HourRing::BytesFrom(std::int64_t hour) const {
  for (const auto& [held, first] : held_) {
    if (held >= hour) return first <= head_ ? head_ - first : arena_size_ - first + head_;
  }
  return 0;
}

void HourRing::ReleaseBefore(std::int64_t hour) {
  while (!held_.empty() && held_.front().first < hour) held_.pop_front();
  if (held_.empty()) {
    head_ = tail_ = 0;
  } else {
    tail_ = held_.front().second;
  }
}

std::uint32_t HourRing::Take(std::size_t bytes) {
  if (head_ >= tail_ && head_ + bytes > arena_size_) head_ = 0;  // round the end
  const auto at = static_cast<std::uint32_t>(head_);
  head_ += bytes;
  return at;
}

void HourRing::BeginHour(std::int64_t hour) {
  slot_ = static_cast<int>(hour % slots_);
  hour_[slot_] = hour;
  held_.emplace_back(hour, head_);
  std::fill_n(facts_.begin() + static_cast<std::ptrdiff_t>(slot_) * kTiles, kTiles, TileFacts{});
}

PLUV_CELL_LOOPS
void HourRing::AddCells(const RwCells& cells) {
  int k = cells.first;
  const std::uint8_t* bytes = cells.bytes;
  int left = cells.count;
  while (left > 0) {
    // Row by row, a band's columns taken as its cells come.
    const int band = k / kBandCells, in_band = k % kBandCells, x = k % kGridSize;
    const int n = std::min(left, kGridSize - x);
    if (in_band == 0) {
      std::fill(peak_.begin(), peak_.end(), std::int16_t{-1});
      std::fill(usable_.begin(), usable_.end(), std::int16_t{0});
    }
    Judge(bytes, n, band_.data() + in_band, peak_.data() + x, usable_.data() + x);
    k += n;
    bytes += 2 * static_cast<std::size_t>(n);
    left -= n;
    if (in_band + n == kBandCells) StoreBand(band);
  }
}

PLUV_CELL_LOOPS
void HourRing::StoreBand(int band) {
  const std::int16_t* peak = peak_.data();
  const std::int16_t* usable = usable_.data();
  for (int column = 0; column < kTilesAcross; ++column) {
    const int first = column * kTileSide;
    std::int16_t tile_peak = -1;
    int tile_usable = 0;
    for (int x = first; x < first + kTileSide; ++x) {
      tile_peak = peak[x] > tile_peak ? peak[x] : tile_peak;
      tile_usable += usable[x];
    }
    TileFacts& facts = facts_[static_cast<std::size_t>(slot_) * kTiles + band * kTilesAcross + column];
    facts.usable_cells = static_cast<std::uint16_t>(tile_usable);
    facts.peak = static_cast<std::uint16_t>(std::max<std::int16_t>(tile_peak, 0));
    const bool some = tile_usable > 0 && tile_usable < kTileCells;
    if (!some && tile_peak <= 0) continue;
    facts.at = Take((some ? kBitsBytes : 0) + (tile_peak > 0 ? kValuesBytes : 0));
    std::byte* block = arena_.get() + facts.at;
    if (some) StoreUsable(first, kTileCells - tile_usable, usable, *reinterpret_cast<TileBits*>(block));
    if (tile_peak > 0) StoreValues(first, reinterpret_cast<std::uint16_t*>(block + (some ? kBitsBytes : 0)));
  }
}

void HourRing::StoreUsable(int first, int unusable, const std::int16_t* usable, TileBits& bits) const {
  if (unusable <= kFewUnusable) {
    // All set, then the unusable cells cleared, found in the columns that have them.
    bits = kAllCells;
    for (int x = 0; x < kTileSide; ++x) {
      if (usable[first + x] == kTileSide) continue;
      for (int row = 0; row < kTileSide; ++row) {
        if (band_[row * kGridSize + first + x] < 0) {
          const int c = row * kTileSide + x;
          bits[c / 64] &= ~(std::uint64_t{1} << (c % 64));
        }
      }
    }
    return;
  }
  // The usable cells as bytes of 0 or 1, those beyond the tile 1, then
  // eight bytes at a time as bits.
  std::uint8_t bytes[kTileWords * 64];
  for (int row = 0; row < kTileSide; ++row) {
    const std::int16_t* judged = band_.data() + row * kGridSize + first;
    for (int x = 0; x < kTileSide; ++x) bytes[row * kTileSide + x] = static_cast<std::uint8_t>(1 + (judged[x] >> 15));
  }
  std::fill(std::begin(bytes) + kTileCells, std::end(bytes), 1);
  for (int w = 0; w < kTileWords; ++w) {
    std::uint64_t word = 0;
    for (int b = 0; b < 8; ++b) {
      std::uint64_t eight;
      std::memcpy(&eight, bytes + 64 * w + 8 * b, sizeof eight);
      word |= ((eight * kGatherBits) >> 56) << (8 * b);
    }
    bits[w] = word;
  }
}

void HourRing::StoreValues(int first, std::uint16_t* __restrict values) const {
  for (int row = 0; row < kTileSide; ++row) {
    const std::int16_t* __restrict judged = band_.data() + row * kGridSize + first;
    // The judged value, 0 for an unusable cell (its sign bit set).
    for (int x = 0; x < kTileSide; ++x) values[row * kTileSide + x] = static_cast<std::uint16_t>(judged[x] & ~(judged[x] >> 15));
  }
}

TileHour HourRing::At(std::int64_t hour, int tile) const {
  if (hour < 0) return {};
  const int slot = static_cast<int>(hour % slots_);
  if (hour_[slot] != hour) return {};
  const TileFacts& facts = facts_[static_cast<std::size_t>(slot) * kTiles + tile];
  TileHour tile_hour{facts.usable_cells, facts.peak, nullptr, nullptr};
  const std::byte* block = arena_.get() + facts.at;
  const bool some = facts.usable_cells > 0 && facts.usable_cells < kTileCells;
  if (some) tile_hour.usable = reinterpret_cast<const TileBits*>(block);
  if (facts.peak > 0) tile_hour.values = reinterpret_cast<const std::uint16_t*>(block + (some ? kBitsBytes : 0));
  return tile_hour;
}

const TileBits& UsableBits(const TileHour& hour) {
  if (hour.usable != nullptr) return *hour.usable;
  return hour.usable_cells == 0 ? kNoCells : kAllCells;
}

}  // namespace pluv
