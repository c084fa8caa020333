// The moving windows of pluvdauer: for each duration D, the sum of the D
// hours that end at each hour of the period, per cell. A window counts for
// a cell only when all its hours were read and the cell was usable in each
// (reading 0 or 1). Kept of them, per cell: the largest sum of each
// duration with the end hour of the earliest window that had it, and for
// each threshold the events, the windows that reached it counted in time
// order when they begin after the end of the last one counted.
//
// The windows are taken a batch of hours at a time, tile by tile: a tile's
// sums over the batch and the longest duration before it are laid out in
// the cache, and every duration's windows are taken from there. Sums stay
// in 16 bits where a tile's rain over the batch allows it, else 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pluvdauer/durations.h"
#include "pluvdauer/hour_ring.h"

namespace pluv {

class DurationWindows {
 public:
  // `durations` in ascending order; each threshold's duration among them;
  // at most `batch_hours` hours a batch (1 to kMaxBatchHours).
  DurationWindows(std::span<const int> durations, std::span<const Threshold> thresholds, int batch_hours);
  DurationWindows(const DurationWindows&) = delete;
  DurationWindows& operator=(const DurationWindows&) = delete;
  ~DurationWindows();

  static constexpr int kMaxBatchHours = 192;

  // The largest sum of one duration kept for a tile's cells, in three words
  // of 16 bits a cell: the sum + 1 (0 for none) in 20 bits, 168 hours of
  // 4095 at most, and the end hour of its window in 28, more hours than
  // 9999 years have. `low` holds the sum's low 16 bits, `hour_low` the
  // hour's, `high` the hour's high 12 bits and the sum's high 4 above them.
  template <typename Word>
  struct KeptOf {
    Word* low;
    Word* hour_low;
    Word* high;
  };
  using Kept = KeptOf<std::uint16_t>;
  static constexpr int kKeptWords = 3;
  // What the results take per cell, in bytes, for so many durations and thresholds.
  static std::size_t BytesPerCell(std::size_t durations, std::size_t thresholds);
  // What the work of one tile takes, in bytes.
  static std::size_t WorkBytes(int longest_duration, int batch_hours, std::size_t durations, std::size_t thresholds);

  // Takes the windows that end at the hours `first` to `first + count - 1`
  // (count at most the batch's hours, `first` just after the last batch's).
  // The ring holds these hours and the longest duration's before them.
  void AddHours(const HourRing& ring, std::int64_t first, int count);

  // The results of duration index d (threshold index t), in product order;
  // -1 where the cell had no window of the duration at all.
  // The largest sum, in tenths of a millimetre.
  void Maxima(int d, std::int32_t* grid) const;
  // The end hour (from 0, the period's first) of the earliest window with it.
  void EndHours(int d, std::int64_t* grid) const;
  // The events of threshold t.
  void Events(int t, std::int32_t* grid) const;

 private:
  template <typename Sum>
  struct Work;
  template <typename Sum>
  void AddTile(Work<Sum>& work, int tile, std::int64_t first, int count);
  void AddTileSmall(int tile, std::int64_t first, int count);
  void AddTileLarge(int tile, std::int64_t first, int count);
  // The ends of the last events of tile `tile`, as the next batch counts them.
  void AgeLastEvents(int tile, int count);
  // The kept sums of duration index d for tile `tile`.
  Kept KeptFor(int tile, std::size_t d);
  KeptOf<const std::uint16_t> KeptFor(int tile, std::size_t d) const;
  // Fills `grid` in product order: tile_values(tile) gives the value of
  // each of its cells, by the cell's index in the tile.
  template <typename Value, typename TileValues>
  static void InProductOrder(Value* grid, TileValues&& tile_values);

  const std::vector<int> durations_;
  const std::vector<Threshold> thresholds_;
  const int longest_;
  // Tile by tile, so that a tile's results lie together: per duration the
  // kept sums (Kept), per threshold the events and the end of the last one
  // counted, relative to the next batch's first hour, plus kLastBias.
  std::vector<std::uint16_t> kept_;
  std::vector<std::uint32_t> events_;
  std::vector<std::uint8_t> last_;
  // Per cell in tile order: the last hour in which it was unusable (-1, the
  // hour before the period, for none since).
  std::vector<std::int32_t> last_unusable_;
  // Per tile and duration: the smallest kept sum + 1 of its cells.
  std::vector<std::uint32_t> floor_;
  // The tile's hours of the batch and of the longest duration before it,
  // from the hour before them on.
  std::vector<TileHour> tile_hours_;
  std::unique_ptr<Work<std::int16_t>> small_;
  std::unique_ptr<Work<std::int32_t>> large_;
};

}  // namespace pluv
