#include "pluvdauer/period_windows.h"

#include <algorithm>
#include <stdexcept>

namespace pluv {

namespace {

// The ring's facts: a batch being taken, the longest duration's hours
// before it and the hour before those, and a batch being read.
int RingSlots(std::span<const int> durations) { return durations.back() + 2 * DurationWindows::kMaxBatchHours; }

}  // namespace

PeriodWindows::PeriodWindows(std::span<const int> durations, std::span<const Threshold> thresholds, int batch_hours,
                             std::size_t arena_bytes)
    : back_(durations.back() - 1),
      batch_hours_(batch_hours),
      arena_bytes_(std::max(arena_bytes > 0 ? arena_bytes : ArenaBytes(durations, thresholds.size()),
                            MinArenaBytes(durations))),
      ring_(std::make_unique<HourRing>(RingSlots(durations), arena_bytes_)),
      windows_(durations, thresholds, batch_hours) {}

std::size_t PeriodWindows::MinArenaBytes(std::span<const int> durations) {
  // A batch's hours, the longest duration's before them and the one before
  // those: for one hour, longest + 1 hours; and room for the next.
  return static_cast<std::size_t>(durations.back() + 2) * HourRing::kMostBytesOfAnHour;
}

std::size_t PeriodWindows::Bytes(std::span<const int> durations, std::size_t thresholds, std::size_t arena_bytes) {
  return kCells * DurationWindows::BytesPerCell(durations.size(), thresholds) +
         DurationWindows::WorkBytes(durations.back(), DurationWindows::kMaxBatchHours, durations.size(), thresholds) +
         HourRing::BytesFor(RingSlots(durations), arena_bytes);
}

std::size_t PeriodWindows::ArenaBytes(std::span<const int> durations, std::size_t thresholds) {
  const std::size_t memory = durations.back() <= kLongestOfSmallMemory ? kSmallMemory : kLargeMemory;
  const std::size_t rest = kBaseMemory + Bytes(durations, thresholds, 0);
  if (rest + MinArenaBytes(durations) > memory) return 0;
  return memory - rest;
}

void PeriodWindows::BeginProduct() {
  // Room comes when the batch being taken is given back: the batch being
  // read ended before its hours could take it (EndHour()).
  if (!ring_->RoomForAnHour()) AwaitBatch();
  if (!ring_->RoomForAnHour()) throw std::logic_error("Zu wenig Platz im Ring der letzten Stunden");
  ring_->BeginHour(hour_);
}

void PeriodWindows::EndHour() {
  ++hour_;
  // The batch ends when its hours could not be held beside another hour,
  // after the batch before it is given back.
  if (hour_ - first_ == batch_hours_ ||
      ring_->BytesFrom(first_ - back_ - 1) + 2 * HourRing::kMostBytesOfAnHour > arena_bytes_) {
    TakeBatch();
  }
}

void PeriodWindows::Finish() {
  TakeBatch();
  AwaitBatch();
  ring_.reset();
}

void PeriodWindows::AwaitBatch() {
  if (taking_.valid()) taking_.get();
  // The next batch's windows begin after the hour before them, the longest
  // duration before its first hour.
  ring_->ReleaseBefore(first_ - back_ - 1);
}

void PeriodWindows::TakeBatch() {
  AwaitBatch();
  if (hour_ == first_) return;
  taking_ = std::async(std::launch::async, [this, first = first_, count = static_cast<int>(hour_ - first_)] {
    windows_.AddHours(*ring_, first, count);
  });
  first_ = hour_;
}

}  // namespace pluv
