// The windows of a period taken as its hours come: the ring of the last
// hours, and the windows taken a batch of hours at a time. A batch is taken
// on a helper thread while the products of the next are read into the
// ring, which holds both; its failure, if any, comes with the next batch or
// at the end. A batch ends after kMaxBatchHours, or sooner when the ring's
// arena could not hold its hours and the next batch's first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <span>

#include "common/rw_product.h"
#include "pluvdauer/duration_windows.h"
#include "pluvdauer/durations.h"
#include "pluvdauer/hour_ring.h"

namespace pluv {

// The memory a run takes at most: with durations up to kLongestOfSmallMemory
// hours kSmallMemory, with longer ones kLargeMemory.
constexpr int kLongestOfSmallMemory = 72;
constexpr std::size_t kSmallMemory = std::size_t{256} << 20;
constexpr std::size_t kLargeMemory = std::size_t{512} << 20;
// What a run takes beside the ring and the results: the program, the
// reader and its buffers for products kept with gzip, the console.
constexpr std::size_t kBaseMemory = std::size_t{12} << 20;

class PeriodWindows {
 public:
  // `durations` in ascending order, each threshold's duration among them.
  // Batches of at most `batch_hours`; an arena of `arena_bytes` (0: what
  // the memory leaves), at least MinArenaBytes().
  PeriodWindows(std::span<const int> durations, std::span<const Threshold> thresholds,
                int batch_hours = DurationWindows::kMaxBatchHours, std::size_t arena_bytes = 0);

  // The arena that holds the hours of one batch of an hour beside the next
  // batch's first, whatever the hours hold.
  static std::size_t MinArenaBytes(std::span<const int> durations);
  // What the memory leaves for the arena beside all the rest of a run; 0
  // when it does not leave MinArenaBytes().
  static std::size_t ArenaBytes(std::span<const int> durations, std::size_t thresholds);
  // The memory a run takes at most with an arena of `arena_bytes`, besides
  // kBaseMemory.
  static std::size_t Bytes(std::span<const int> durations, std::size_t thresholds, std::size_t arena_bytes);

  // The hour being read has a product: its cells follow, run after run.
  void BeginProduct();
  void AddCells(const RwCells& cells) { ring_->AddCells(cells); }
  // The hour is done, with its product or without.
  void EndHour();
  // The period is done: the windows of its last hours are taken, and the
  // ring's memory is given back.
  void Finish();

  const DurationWindows& results() const { return windows_; }

 private:
  // Waits until the batch being taken, if any, is taken (rethrowing its
  // failure), and gives back the ring's hours that no later window needs.
  void AwaitBatch();
  // Starts taking the windows that end in the hours read since the last batch.
  void TakeBatch();

  const int back_;  // the longest duration's hours before a window's last
  const int batch_hours_;
  const std::size_t arena_bytes_;
  std::unique_ptr<HourRing> ring_;
  DurationWindows windows_;
  std::int64_t hour_ = 0;   // the hour being read, from the period's first
  std::int64_t first_ = 0;  // the first hour of the batch not yet taken
  // The batch being taken; last, so that it ends before the ring and the
  // windows go.
  std::future<void> taking_;
};

}  // namespace pluv
