// The windows of a period taken as its hours come: the ring of the last
// hours, the windows of each batch of hours, and how many hours a batch
// takes, as the memory of a run allows.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // `durations` in ascending order, each threshold's duration among them;
  // `batch_hours` 0 for as many as the memory allows.
  PeriodWindows(std::span<const int> durations, std::span<const Threshold> thresholds, int batch_hours = 0);

  // The hours of a batch that the memory allows beside the ring of the
  // longest duration and the results: 1 to DurationWindows::kMaxBatchHours.
  static int BatchHours(std::span<const int> durations, std::size_t thresholds);
  // The memory a run takes at most for these, besides kBaseMemory.
  static std::size_t Bytes(std::span<const int> durations, std::size_t thresholds, int batch_hours);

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
  // Takes the windows that end in the hours read since the last batch.
  void TakeBatch();

  const int batch_hours_;
  std::unique_ptr<HourRing> ring_;
  DurationWindows windows_;
  std::int64_t hour_ = 0;   // the hour being read, from the period's first
  std::int64_t first_ = 0;  // the first hour of the batch not yet taken
};

}  // namespace pluv
