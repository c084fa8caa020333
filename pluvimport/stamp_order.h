// Products of one hour are laid into the tree in the order their jobs came,
// whichever worker is quicker: the same sources give the same tree and the
// same report (of two products of one hour, the first is written, the
// second reported as a conflict).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace pluv {

class StampOrder {
 public:
  // The turn of one job (numbered from 0 in the order the jobs were queued);
  // done when it goes out of scope.
  class Turn {
   public:
    Turn(StampOrder& order, std::uint64_t job) : order_(order), job_(job) {}
    ~Turn() { order_.Done(job_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    // Tells the hour (or any key) this job places and waits until every job
    // queued before it has told its own, and those with the same are done.
    void Wait(const std::string& stamp) { order_.Wait(job_, stamp); }
    // Waits until every job queued before this one is done (for what only
    // the first of all may do).
    void WaitForAllBefore() { order_.WaitForAllBefore(job_); }

   private:
    StampOrder& order_;
    const std::uint64_t job_;
  };

 private:
  void Wait(std::uint64_t job, const std::string& stamp);
  void WaitForAllBefore(std::uint64_t job);
  void Done(std::uint64_t job);
  // True when nothing before `job` may still place `stamp`.
  bool Clear(std::uint64_t job, const std::string& stamp) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t all_done_below_ = 0;            // every job before it is done
  std::set<std::uint64_t> done_;                // done jobs from all_done_below_ on
  std::map<std::uint64_t, std::string> told_;   // jobs not done that told their stamp
};

}  // namespace pluv
