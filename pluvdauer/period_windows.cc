#include "pluvdauer/period_windows.h"

#include <algorithm>

namespace pluv {

namespace {

// The ring holds the batch and the longest duration's hours before it.
int RingSlots(std::span<const int> durations, int batch_hours) { return durations.back() - 1 + batch_hours; }

}  // namespace

PeriodWindows::PeriodWindows(std::span<const int> durations, std::span<const Threshold> thresholds, int batch_hours)
    : batch_hours_(batch_hours > 0 ? batch_hours : BatchHours(durations, thresholds.size())),
      ring_(std::make_unique<HourRing>(RingSlots(durations, batch_hours_))),
      windows_(durations, thresholds, batch_hours_) {}

std::size_t PeriodWindows::Bytes(std::span<const int> durations, std::size_t thresholds, int batch_hours) {
  return kCells * DurationWindows::BytesPerCell(durations.size(), thresholds) +
         DurationWindows::WorkBytes(durations.back(), batch_hours, durations.size(), thresholds) +
         HourRing::BytesFor(RingSlots(durations, batch_hours));
}

int PeriodWindows::BatchHours(std::span<const int> durations, std::size_t thresholds) {
  const std::size_t memory = durations.back() <= kLongestOfSmallMemory ? kSmallMemory : kLargeMemory;
  int hours = DurationWindows::kMaxBatchHours;
  while (hours > 1 && kBaseMemory + Bytes(durations, thresholds, hours) > memory) --hours;
  return hours;
}

void PeriodWindows::BeginProduct() { ring_->BeginHour(hour_); }

void PeriodWindows::EndHour() {
  ++hour_;
  if (hour_ - first_ == batch_hours_) TakeBatch();
}

void PeriodWindows::Finish() {
  TakeBatch();
  ring_.reset();
}

void PeriodWindows::TakeBatch() {
  if (hour_ == first_) return;
  windows_.AddHours(*ring_, first_, static_cast<int>(hour_ - first_));
  first_ = hour_;
}

}  // namespace pluv
