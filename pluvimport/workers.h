// The workers that inflate, check, convert and write products while the
// main thread reads the sources. Outcomes are handed back on the main
// thread in the order the jobs came, so that the report does not depend on
// which worker was quicker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "pluvimport/product_job.h"

namespace pluv {

class Workers {
 public:
  using Handler = std::function<Outcome(Job&)>;
  using Sink = std::function<void(const Outcome&)>;

  // Memory of jobs (MemoryOfJob) and of outcomes that may wait or be worked
  // on at once; a larger single job still goes through alone.
  // Two HDF5 files inflated from gzip fit, one for each helper.
  static constexpr std::size_t kMaxBytesInFlight = 40 << 20;
  // The bytes of buffers kept for reuse, and the largest kept.
  static constexpr std::size_t kMaxSpareBytes = 8 << 20;
  static constexpr std::size_t kMaxSpareBufferSize = 4 << 20;

  // Starts `threads` workers that run `handler`; `sink` takes the outcomes.
  Workers(int threads, Handler handler, Sink sink);
  // Stops the workers; jobs not begun are dropped.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // A buffer for the bytes of a job, with room left by an earlier job: the
  // memory of products is used again rather than given back and taken anew.
  std::string TakeBuffer();

  // Queues `job`, waiting while too many bytes are in flight, and hands the
  // outcomes that are ready to the sink. Rethrows a worker's failure.
  void Submit(Job job);
  // Waits for every job and hands on the rest of the outcomes.
  void Finish();
  // After a failure: stops the workers and hands on what they finished;
  // returns how many jobs were dropped unfinished.
  std::size_t Abandon();

 private:
  struct Queued {
    std::uint64_t sequence;
    std::size_t memory;  // MemoryOfJob(job), counted while it is in flight
    Job job;
  };

  void Work();
  // Hands ready outcomes to the sink in order; `lock` is released meanwhile.
  void Deliver(std::unique_lock<std::mutex>& lock);
  void RethrowFailure(std::unique_lock<std::mutex>& lock);
  void Stop();

  Handler handler_;
  Sink sink_;
  std::mutex mutex_;
  std::condition_variable work_ready_, outcome_ready_;
  std::deque<Queued> queue_;
  std::map<std::uint64_t, Outcome> done_;
  std::uint64_t next_sequence_ = 0, next_delivery_ = 0, next_work_sequence_ = 0;
  // Jobs and outcomes submitted and not yet handed on, and their bytes.
  std::size_t pending_ = 0, pending_bytes_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::size_t dropped_ = 0;  // jobs that will never have an outcome
  std::vector<std::string> spare_buffers_;
  std::size_t spare_bytes_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace pluv
