/*
 * Jobs share a mutex-guarded map of told stamps and a set of done jobs. Every change wakes all
 * waiters, who then re-check their condition.
 */
#include "pluvimport/stamp_order.h"

namespace pluv {

bool StampOrder::Clear(std::uint64_t job, const std::string& stamp) const {
  // A job waits while an earlier unfinished job has told no stamp yet, or has told the same stamp.
  for (std::uint64_t earlier = all_done_below_; earlier < job; ++earlier) {
    if (done_.count(earlier) != 0) continue;
    const auto told = told_.find(earlier);
    if (told == told_.end() || told->second == stamp) return false;
  }
  return true;
}

void StampOrder::Wait(std::uint64_t job, const std::string& stamp) {
  std::unique_lock<std::mutex> lock(mutex_);
  told_[job] = stamp;
  changed_.notify_all();
  changed_.wait(lock, [&] { return Clear(job, stamp); });
}

void StampOrder::WaitForAllBefore(std::uint64_t job) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return all_done_below_ >= job; });
}

void StampOrder::Done(std::uint64_t job) {
  std::lock_guard<std::mutex> lock(mutex_);
  told_.erase(job);
  done_.insert(job);
  // This drains the run of done jobs from the front. For example, with done_ = {3, 4} and
  // all_done_below_ = 3, all_done_below_ becomes 5.
  while (!done_.empty() && *done_.begin() == all_done_below_) {
    done_.erase(done_.begin());
    ++all_done_below_;
  }
  changed_.notify_all();
}

}  // namespace pluv
