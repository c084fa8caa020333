#include "pluvdauer/duration_windows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pluv {

namespace {

// The kept maximum of a cell: the sum + 1 (0 for none) in 20 bits, 168
// hours of 4095 at most, and the end hour of its window in 28, more hours
// than 9999 years have; as three words of 16 bits: the sum's low 16 bits,
// the hour's low 16 bits, and the hour's high 12 bits with the sum's high
// 4 above them.
constexpr int kLowBits = 16;
constexpr int kHourHighBits = 12;
constexpr std::uint32_t kLowMask = 0xFFFF;
constexpr std::uint32_t kHourHighMask = (1u << kHourHighBits) - 1;

// The end of the last event counted is kept relative to the next batch's
// first hour, plus this: from this far back on (further back, every window
// that ends in the batch begins after it) to just before it, 0 to 168.
constexpr int kLastBias = kMaxDuration + 1;

// A tile's sums fit in 16 bits when the largest values of its hours add up
// to less than this over the batch and the longest duration before it.
constexpr std::int64_t kSmallSumLimit = 32767;

constexpr int N = kTileCells;

// A dry hour's windows are looked at cell by cell for up to this many
// cells, else for the whole tile; so are the unusable cells of an hour.
constexpr int kFewCells = 64;

// The byte k of entry b is bit k of b: a tile's bits as bytes, 8 at a time.
constexpr std::array<std::uint64_t, 256> kBitsAsBytes = [] {
  std::array<std::uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int k = 0; k < 8; ++k) {
      if (b & (1 << k)) table[b] |= std::uint64_t{1} << (8 * k);
    }
  }
  return table;
}();

// The loops below are written for the compiler to run on vectors: one
// pass over a tile's cells, no branch per cell. They are inlined into the
// functions built for each processor (PLUV_CELL_LOOPS).
#define PLUV_INLINE [[gnu::always_inline]] inline

// All bits set for true, none for false: a lane mask as vector units take
// it. The loops compute with masks rather than conditions, which the
// compiler turns into vector code for sums of 16 bits too.
template <typename T>
PLUV_INLINE T Mask(bool b) {
  return static_cast<T>(-static_cast<T>(b));
}
// `a` where `mask` is set, else `b`.
template <typename T>
PLUV_INLINE T Select(T mask, T a, T b) {
  return static_cast<T>((a & mask) | (b & ~mask));
}

// Calls f(c) for each cell c whose bit is set.
template <typename F>
PLUV_INLINE void ForEachCell(const TileBits& bits, F&& f) {
  for (int w = 0; w < kTileWords; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) f(64 * w + std::countr_zero(word));
  }
}

}  // namespace

// The layout of one tile's batch, over the span of its hours: the longest
// duration - 1 hours before the batch, then the batch (and the hour before
// the span, which tells which cells became usable in its first).
template <typename Sum>
struct DurationWindows::Work {
  Work(int span, std::size_t durations, std::size_t thresholds)
      : sum_rows(static_cast<std::size_t>(span + 1) * N), prefix(span + 1), last_unusable(N),
        became_count(span), became_usable(span), usable(kTileWords * 64), peak_sums(span + 1),
        best(durations * N), best_at(durations * N), found(durations), last(thresholds * N), counted(thresholds) {}
  // Rows of sums: one of zeros, one for each hour with rain. Row prefix[s]
  // holds the sums of the span's hours before hour s.
  std::vector<Sum> sum_rows;
  std::vector<const Sum*> prefix;
  // For each cell the last hour of the span up to the one being looked at
  // in which it was unusable (-1 for none): a window is one when it begins
  // after it.
  std::vector<Sum> last_unusable;
  // Per hour of the span, how many cells were usable in it that were not in
  // the hour before, and which, up to kFewCells of them.
  std::vector<int> became_count;
  std::vector<std::array<std::uint16_t, kFewCells>> became_usable;
  std::vector<std::uint8_t> usable;  // 1 for each usable cell of an hour
  // The largest values of the tile's hours added up from the span's first.
  std::vector<std::int64_t> peak_sums;
  // Per duration: the largest sum of the batch's windows (-1 for none), the
  // batch hour of the first with it, whether a window was looked at.
  std::vector<Sum> best, best_at;
  std::vector<bool> found;
  // Per threshold: the span hour of the end of the last event, whether a
  // window can reach it.
  std::vector<Sum> last;
  std::vector<bool> counted;
};

namespace {

template <typename Sum>
PLUV_INLINE void AddValues(const Sum* __restrict before, const std::uint16_t* __restrict values, Sum* __restrict now) {
  for (int c = 0; c < N; ++c) now[c] = static_cast<Sum>(before[c] + values[c]);
}

// Marks the cells of span hour `s` that `hour` has not usable.
template <typename Sum, typename W>
PLUV_INLINE void MarkUnusable(const TileHour& hour, Sum s, W& work) {
  Sum* __restrict last = work.last_unusable.data();
  const int unusable = N - hour.usable_cells;
  if (unusable == N) {
    std::fill_n(last, N, s);
  } else if (unusable > kFewCells) {
    std::uint8_t* __restrict usable = work.usable.data();
    for (int w = 0; w < kTileWords; ++w) {
      for (int b = 0; b < 8; ++b) {
        std::memcpy(usable + 64 * w + 8 * b, &kBitsAsBytes[((*hour.usable)[w] >> (8 * b)) & 0xFF], 8);
      }
    }
    for (int c = 0; c < N; ++c) last[c] = Select(Mask<Sum>(usable[c] == 0), s, last[c]);
  } else if (unusable > 0) {
    TileBits unusable_bits;
    for (int w = 0; w < kTileWords; ++w) unusable_bits[w] = ~(*hour.usable)[w];
    ForEachCell(unusable_bits, [&](int c) { last[c] = s; });
  }
}

// Lays out the tile's span of hours, hours[s] for s from -1 (the hour
// before the span) to span - 1: the sums and the cells that became usable.
template <typename Sum, typename W>
PLUV_INLINE void LayOut(const TileHour* hours, int span, W& work) {
  Sum* row = work.sum_rows.data();
  std::fill_n(row, N, Sum{0});
  work.prefix[0] = row;
  row += N;
  work.peak_sums[0] = 0;
  for (int s = 0; s < span; ++s) {
    const TileHour& hour = hours[s];
    work.peak_sums[s + 1] = work.peak_sums[s] + hour.peak;
    // The sums: a row of their own only after an hour with rain.
    if (hour.values != nullptr) {
      AddValues(work.prefix[s], hour.values, row);
      work.prefix[s + 1] = row;
      row += N;
    } else {
      work.prefix[s + 1] = work.prefix[s];
    }
    const TileBits& now = UsableBits(hour);
    const TileBits& before = UsableBits(hours[s - 1]);
    TileBits became;
    int count = 0;
    for (int w = 0; w < kTileWords; ++w) {
      became[w] = now[w] & ~before[w];
      count += std::popcount(became[w]);
    }
    work.became_count[s] = count;
    if (count > 0 && count <= kFewCells) {
      int i = 0;
      ForEachCell(became, [&](int c) { work.became_usable[s][i++] = static_cast<std::uint16_t>(c); });
    }
  }
}

// The windows of D hours that end in span hour u, for Best().
template <typename Sum>
PLUV_INLINE void BestOfHour(const Sum* __restrict end, const Sum* __restrict begin,
                            const Sum* __restrict last_unusable, Sum before_window, Sum at, Sum* __restrict best,
                            Sum* __restrict best_at) {
  for (int c = 0; c < N; ++c) {
    // -1 unless all hours of the window were usable: no window.
    const Sum sum = Select(Mask<Sum>(last_unusable[c] <= before_window), static_cast<Sum>(end[c] - begin[c]), Sum{-1});
    const Sum before = best[c];
    best[c] = std::max(sum, before);
    best_at[c] = Select(Mask<Sum>(sum > before), at, best_at[c]);
  }
}

// Takes the windows of D hours that end in span hour u (batch hour j) for
// the batch's largest sums, where they can be larger than the windows
// before them; false when none can.
template <typename Sum, typename W>
PLUV_INLINE bool Best(W& work, const TileHour& last_hour, int u, int j, int D, Sum* best, Sum* best_at) {
  const Sum* end = work.prefix[u + 1];
  const Sum* begin = work.prefix[u + 1 - D];
  const Sum* last_unusable = work.last_unusable.data();
  const Sum before_window = static_cast<Sum>(u - D), at = static_cast<Sum>(j);
  // Without rain in its last hour, a window holds no more than the one an
  // hour before, which was a window too, of this batch or of one before,
  // for every cell usable in the hour before it: only for the cells that
  // became usable in its first hour can it be larger.
  const int first = u - D + 1;
  if (last_hour.peak > 0 || work.became_count[first] > kFewCells) {
    BestOfHour<Sum>(end, begin, last_unusable, before_window, at, best, best_at);
    return true;
  }
  if (work.became_count[first] == 0) return false;
  for (int i = 0; i < work.became_count[first]; ++i) {
    const int c = work.became_usable[first][i];
    const Sum sum = static_cast<Sum>(end[c] - begin[c]);
    if (last_unusable[c] <= before_window && sum > best[c]) {
      best[c] = sum;
      best_at[c] = at;
    }
  }
  return true;
}

// The windows of D hours that end in span hour u for the events of a
// threshold: a window, all of its hours usable, that reaches it and begins
// after the end of the last event.
template <typename Sum>
PLUV_INLINE void CountEvents(const Sum* __restrict end, const Sum* __restrict begin,
                             const Sum* __restrict last_unusable, Sum before_window, Sum threshold, Sum at,
                             std::uint32_t* __restrict events, Sum* __restrict last) {
  for (int c = 0; c < N; ++c) {
    const Sum before = last[c];
    const Sum event = static_cast<Sum>(Mask<Sum>(last_unusable[c] <= before_window) &
                                       Mask<Sum>(static_cast<Sum>(end[c] - begin[c]) >= threshold) &
                                       Mask<Sum>(before_window >= before));
    events[c] += static_cast<std::uint32_t>(event & 1);
    last[c] = Select(event, at, before);
  }
}

// Whether a batch's largest sum is larger than the one kept for some cell:
// not when it is at most the tile's smallest kept sum, `floor`, nor for
// any cell when no sum is larger than the kept sum's low 16 bits.
template <typename Sum>
PLUV_INLINE bool AnyLarger(const Sum* __restrict best, std::uint32_t floor, const std::uint16_t* __restrict low) {
  Sum most = -1;
  for (int c = 0; c < N; ++c) most = std::max(most, best[c]);
  if (static_cast<std::uint32_t>(most + 1) <= floor) return false;
  bool larger = false;
  for (int c = 0; c < N; ++c) larger |= (static_cast<std::uint32_t>(best[c] + 1) & kLowMask) > low[c];
  return larger || most >= static_cast<Sum>(kLowMask);
}

// The smallest kept sum + 1 of a tile's cells.
PLUV_INLINE std::uint32_t Floor(const DurationWindows::Kept& kept) {
  std::uint32_t floor = ~std::uint32_t{0};
  for (int c = 0; c < N; ++c) floor = std::min(floor, kept.low[c] | static_cast<std::uint32_t>(kept.high[c] >> kHourHighBits) << kLowBits);
  return floor;
}

// Keeps the batch's largest sums where they are larger than those kept;
// `first` is the batch's first hour.
template <typename Sum>
PLUV_INLINE void Keep(const Sum* __restrict best, const Sum* __restrict best_at, std::uint32_t first,
                      const DurationWindows::Kept& kept) {
  if constexpr (sizeof(Sum) == sizeof(std::uint16_t)) {
    // Sums below 2^15: the kept sum is larger as soon as its high 4 bits
    // are set; all in 16 bits.
    const auto first_low = static_cast<std::uint16_t>(first & kLowMask);
    const auto first_high = static_cast<std::uint16_t>(first >> kLowBits);
    for (int c = 0; c < N; ++c) {
      const auto found = static_cast<std::uint16_t>(best[c] + 1);
      const std::uint16_t high = kept.high[c];
      const auto more = Mask<std::uint16_t>(((high >> kHourHighBits) == 0) & (found > kept.low[c]));
      const auto hour_low = static_cast<std::uint16_t>(first_low + best_at[c]);
      const auto hour_high = static_cast<std::uint16_t>(first_high + (hour_low < first_low));
      kept.low[c] = Select(more, found, kept.low[c]);
      kept.hour_low[c] = Select(more, hour_low, kept.hour_low[c]);
      kept.high[c] = Select(more, hour_high, high);
    }
  } else {
    for (int c = 0; c < N; ++c) {
      const std::uint32_t high = kept.high[c];
      const std::uint32_t before = kept.low[c] | (high >> kHourHighBits) << kLowBits;
      const auto found = static_cast<std::uint32_t>(best[c] + 1);
      const std::uint32_t more = Mask<std::uint32_t>(found > before);
      const std::uint32_t hour = first + static_cast<std::uint32_t>(best_at[c]);
      kept.low[c] = static_cast<std::uint16_t>(Select<std::uint32_t>(more, found & kLowMask, kept.low[c]));
      kept.hour_low[c] = static_cast<std::uint16_t>(Select<std::uint32_t>(more, hour & kLowMask, kept.hour_low[c]));
      kept.high[c] = static_cast<std::uint16_t>(
          Select<std::uint32_t>(more, (hour >> kLowBits) | (found >> kLowBits) << kHourHighBits, high));
    }
  }
}

// The ends of the last events, relative to the next batch's first hour.
PLUV_INLINE void AgeLast(std::uint8_t* last, int count) {
  for (int c = 0; c < N; ++c) last[c] = static_cast<std::uint8_t>(std::max(last[c] - count, 0));
}

// The largest sum of the tile's largest values over D hours that end in
// the batch: no cell's window of D hours there has more.
template <typename W>
PLUV_INLINE std::int64_t MostOfWindows(const W& work, int back, int count, int D) {
  std::int64_t most = 0;
  for (int u = back; u < back + count; ++u) most = std::max(most, work.peak_sums[u + 1] - work.peak_sums[u + 1 - D]);
  return most;
}

}  // namespace

DurationWindows::DurationWindows(std::span<const int> durations, std::span<const Threshold> thresholds,
                                 int batch_hours)
    : durations_(durations.begin(), durations.end()),
      thresholds_(thresholds.begin(), thresholds.end()),
      longest_(durations_.back()),
      kept_(static_cast<std::size_t>(kCells) * durations_.size() * kKeptWords, 0),
      events_(static_cast<std::size_t>(kCells) * thresholds_.size(), 0),
      last_(static_cast<std::size_t>(kCells) * thresholds_.size(), 0),
      last_unusable_(kCells, -1),
      floor_(static_cast<std::size_t>(kTiles) * durations_.size(), 0),
      small_(std::make_unique<Work<std::int16_t>>(longest_ - 1 + batch_hours, durations_.size(), thresholds_.size())),
      large_(std::make_unique<Work<std::int32_t>>(longest_ - 1 + batch_hours, durations_.size(), thresholds_.size())) {}

DurationWindows::~DurationWindows() = default;

std::size_t DurationWindows::BytesPerCell(std::size_t durations, std::size_t thresholds) {
  return durations * kKeptWords * sizeof(std::uint16_t) + thresholds * (sizeof(std::uint32_t) + sizeof(std::uint8_t)) +
         sizeof(std::int32_t);
}

std::size_t DurationWindows::WorkBytes(int longest_duration, int batch_hours, std::size_t durations,
                                       std::size_t thresholds) {
  const std::size_t rows = static_cast<std::size_t>(longest_duration + batch_hours) + 2 * (durations + thresholds) + 2;
  return rows * N * (sizeof(std::int16_t) + sizeof(std::int32_t));
}

void DurationWindows::AddHours(const HourRing& ring, std::int64_t first, int count) {
  const int back = longest_ - 1;
  // The hours of the span from the one before it on.
  tile_hours_.resize(static_cast<std::size_t>(back + count + 1));
  for (int tile = 0; tile < kTiles; ++tile) {
    bool usable = false;
    std::int64_t peaks = 0;
    for (std::size_t s = 0; s < tile_hours_.size(); ++s) {
      const TileHour hour = ring.At(first - back - 1 + static_cast<std::int64_t>(s), tile);
      tile_hours_[s] = hour;
      if (s == 0) continue;
      usable |= hour.usable_cells > 0;
      peaks += hour.peak;
    }
    if (!usable) {
      // No window at all; every cell unusable up to the batch's last hour.
      AgeLastEvents(tile, count);
      std::fill_n(last_unusable_.begin() + static_cast<std::ptrdiff_t>(tile) * N, N,
                  static_cast<std::int32_t>(first + count - 1));
    } else if (peaks < kSmallSumLimit) {
      AddTileSmall(tile, first, count);
    } else {
      AddTileLarge(tile, first, count);
    }
  }
}

template <typename Sum>
PLUV_INLINE void DurationWindows::AddTile(Work<Sum>& work, int tile, std::int64_t first, int count) {
  const int back = longest_ - 1;
  const std::size_t cells = static_cast<std::size_t>(tile) * N;
  const std::size_t durations = durations_.size(), thresholds = thresholds_.size();
  const TileHour* hours = tile_hours_.data() + 1;
  LayOut<Sum>(hours, back + count, work);
  // The hours of the span from its first on.
  const auto span_first = static_cast<std::int32_t>(first - back);
  std::int32_t* last_unusable = last_unusable_.data() + cells;
  for (int c = 0; c < N; ++c) work.last_unusable[c] = static_cast<Sum>(std::max(last_unusable[c] - span_first, -1));
  std::fill(work.best.begin(), work.best.end(), Sum{-1});
  std::fill(work.best_at.begin(), work.best_at.end(), Sum{0});
  std::fill(work.found.begin(), work.found.end(), false);
  for (std::size_t t = 0; t < thresholds; ++t) {
    work.counted[t] = MostOfWindows(work, back, count, thresholds_[t].D) >= thresholds_[t].T;
    Sum* last = work.last.data() + t * N;
    const std::uint8_t* kept = last_.data() + (cells * thresholds) + t * N;
    for (int c = 0; c < N; ++c) last[c] = static_cast<Sum>(kept[c] - kLastBias + back);
  }
  // Hour by hour through the batch, every duration's windows that end there.
  for (int j = 0; j < count; ++j) {
    const int u = back + j;
    const TileHour& hour = hours[u];
    MarkUnusable(hour, static_cast<Sum>(u), work);
    if (hour.usable_cells == 0) continue;  // no window ends here
    for (std::size_t d = 0; d < durations; ++d) {
      if (Best<Sum>(work, hour, u, j, durations_[d], work.best.data() + d * N, work.best_at.data() + d * N)) {
        work.found[d] = true;
      }
    }
    for (std::size_t t = 0; t < thresholds; ++t) {
      if (!work.counted[t]) continue;
      const int D = thresholds_[t].D;
      // Sums of 16 bits stay below the limit: a larger threshold is never reached.
      const auto threshold = static_cast<Sum>(std::min<std::int64_t>(thresholds_[t].T, kSmallSumLimit));
      CountEvents<Sum>(work.prefix[u + 1], work.prefix[u + 1 - D], work.last_unusable.data(), static_cast<Sum>(u - D),
                       threshold, static_cast<Sum>(u), events_.data() + cells * thresholds + t * N,
                       work.last.data() + t * N);
    }
  }
  for (int c = 0; c < N; ++c) last_unusable[c] = std::max(last_unusable[c], work.last_unusable[c] + span_first);
  for (std::size_t d = 0; d < durations; ++d) {
    const Kept kept = KeptFor(tile, d);
    std::uint32_t& floor = floor_[static_cast<std::size_t>(tile) * durations + d];
    const Sum* best = work.best.data() + d * N;
    if (!work.found[d] || !AnyLarger(best, floor, kept.low)) continue;
    Keep<Sum>(best, work.best_at.data() + d * N, static_cast<std::uint32_t>(first), kept);
    floor = Floor(kept);
  }
  for (std::size_t t = 0; t < thresholds; ++t) {
    std::uint8_t* kept = last_.data() + cells * thresholds + t * N;
    if (!work.counted[t]) {
      AgeLast(kept, count);
      continue;
    }
    const Sum* last = work.last.data() + t * N;
    for (int c = 0; c < N; ++c) {
      kept[c] = static_cast<std::uint8_t>(std::max(last[c] - back - count, -kLastBias) + kLastBias);
    }
  }
}

PLUV_CELL_LOOPS
void DurationWindows::AddTileSmall(int tile, std::int64_t first, int count) { AddTile(*small_, tile, first, count); }

PLUV_CELL_LOOPS
void DurationWindows::AddTileLarge(int tile, std::int64_t first, int count) { AddTile(*large_, tile, first, count); }

void DurationWindows::AgeLastEvents(int tile, int count) {
  for (std::size_t t = 0; t < thresholds_.size(); ++t) {
    AgeLast(last_.data() + (static_cast<std::size_t>(tile) * thresholds_.size() + t) * N, count);
  }
}

DurationWindows::Kept DurationWindows::KeptFor(int tile, std::size_t d) {
  std::uint16_t* words = kept_.data() + (static_cast<std::size_t>(tile) * durations_.size() + d) * kKeptWords * N;
  return {words, words + N, words + 2 * N};
}

DurationWindows::KeptOf<const std::uint16_t> DurationWindows::KeptFor(int tile, std::size_t d) const {
  const std::uint16_t* words = kept_.data() + (static_cast<std::size_t>(tile) * durations_.size() + d) * kKeptWords * N;
  return {words, words + N, words + 2 * N};
}

template <typename Value, typename TileValues>
void DurationWindows::InProductOrder(Value* grid, TileValues&& tile_values) {
  for (int tile = 0; tile < kTiles; ++tile) {
    const auto value = tile_values(tile);
    Value* corner = grid + CellIndex(1 + tile % kTilesAcross * kTileSide, 1 + tile / kTilesAcross * kTileSide);
    for (int row = 0; row < kTileSide; ++row) {
      for (int x = 0; x < kTileSide; ++x) corner[row * kGridSize + x] = value(row * kTileSide + x);
    }
  }
}

namespace {

// The kept sum + 1 of cell c (0 for none).
std::uint32_t KeptSum(const DurationWindows::KeptOf<const std::uint16_t>& kept, int c) {
  return kept.low[c] | static_cast<std::uint32_t>(kept.high[c] >> kHourHighBits) << kLowBits;
}

}  // namespace

void DurationWindows::Maxima(int d, std::int32_t* grid) const {
  InProductOrder(grid, [&](int tile) {
    return [kept = KeptFor(tile, static_cast<std::size_t>(d))](int c) {
      return static_cast<std::int32_t>(KeptSum(kept, c)) - 1;
    };
  });
}

void DurationWindows::EndHours(int d, std::int64_t* grid) const {
  InProductOrder(grid, [&](int tile) {
    return [kept = KeptFor(tile, static_cast<std::size_t>(d))](int c) -> std::int64_t {
      if (KeptSum(kept, c) == 0) return -1;
      return kept.hour_low[c] | static_cast<std::int64_t>(kept.high[c] & kHourHighMask) << kLowBits;
    };
  });
}

void DurationWindows::Events(int t, std::int32_t* grid) const {
  const auto d = static_cast<std::size_t>(std::find(durations_.begin(), durations_.end(), thresholds_[t].D) -
                                          durations_.begin());
  InProductOrder(grid, [&](int tile) {
    const std::uint32_t* events = events_.data() + (static_cast<std::size_t>(tile) * thresholds_.size() + t) * N;
    return [kept = KeptFor(tile, d), events](int c) {
      return KeptSum(kept, c) == 0 ? std::int32_t{-1} : static_cast<std::int32_t>(events[c]);
    };
  });
}

}  // namespace pluv
