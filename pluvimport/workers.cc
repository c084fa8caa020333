/*
 * Runs jobs on a pool of threads and hands their outcomes to the sink in the order they were
 * submitted. Submit numbers each job, counts its memory against kMaxBytesInFlight and queues it.
 * Work takes jobs off the queue, runs the handler without the lock, and files outcomes by number
 * in done_. Deliver runs only on the submitting thread, from Submit, Finish and Abandon, and
 * passes on the unbroken run that starts at next_delivery_. One mutex guards all state,
 * work_ready_ wakes workers, and outcome_ready_ wakes the submitter. A handler's exception is kept
 * and stops the pool, and the next Submit or Finish rethrows it.
 */
#include "pluvimport/workers.h"

#include <system_error>

namespace pluv {

namespace {

// The memory an outcome holds while it waits to be handed on.
std::size_t Footprint(const Outcome& outcome) {
  return sizeof outcome + outcome.origin.size() + outcome.path.size() + outcome.problem.reason.size() +
         outcome.problem.detail.size();
}

}  // namespace

Workers::Workers(int threads, Handler handler, Sink sink)
    : handler_(std::move(handler)), sink_(std::move(sink)) {
  for (int i = 0; i < threads; ++i) {
    try {
      // The lambda captures this, so every thread must be joined before the members go away; the
      // destructor's Stop does that.
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The system gives no more threads: the ones there do the work.
      if (threads_.empty()) throw;
      break;
    }
  }
}

Workers::~Workers() { Stop(); }

void Workers::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Queued jobs that were never begun count as dropped. A job a worker is already running still
    // finishes and files its outcome.
    dropped_ += queue_.size();
    queue_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void Workers::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // After Stop or a failure, queued jobs are left for Stop to count rather than run.
    if (stopping_) return;
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    const std::size_t size = queued.memory;
    lock.unlock();
    Outcome outcome;
    std::exception_ptr failure;
    try {
      outcome = handler_(queued.job);
    } catch (...) {
      failure = std::current_exception();
    }
    // The bytes are moved out and the job is reset outside the lock. Its other members are freed
    // there, and the buffer may still be kept for TakeBuffer.
    std::string buffer = std::move(queued.job.bytes);
    queued.job = Job();
    lock.lock();
    // A buffer is kept only if its capacity is at most 4 MiB and the total stays within 8 MiB. For
    // example, with 6 MiB already spare, a 3 MiB buffer is freed instead.
    if (buffer.capacity() <= kMaxSpareBufferSize &&
        spare_bytes_ + buffer.capacity() <= kMaxSpareBytes) {
      spare_bytes_ += buffer.capacity();
      spare_buffers_.push_back(std::move(buffer));
    }
    // The job's counted memory is swapped for the outcome's footprint, which stays counted until
    // Deliver hands the outcome on.
    pending_bytes_ -= size;
    if (failure) {
      ++dropped_;
      if (!failure_) failure_ = failure;
      // stopping_ makes the other workers quit after their current job instead of starting a new
      // one.
      stopping_ = true;
      work_ready_.notify_all();
    } else {
      pending_bytes_ += Footprint(outcome);
      done_.emplace(queued.sequence, std::move(outcome));
    }
    outcome_ready_.notify_all();
  }
}

void Workers::Deliver(std::unique_lock<std::mutex>& lock) {
  // Only the next number may go, so one slow early job holds back every later outcome. done_ is a
  // map and so stays sorted by number.
  while (!done_.empty() && done_.begin()->first == next_delivery_) {
    Outcome outcome = std::move(done_.begin()->second);
    done_.erase(done_.begin());
    ++next_delivery_;
    --pending_;
    pending_bytes_ -= Footprint(outcome);
    // The sink runs unlocked, so workers can go on filing outcomes meanwhile.
    lock.unlock();
    sink_(outcome);
    lock.lock();
  }
}

void Workers::RethrowFailure(std::unique_lock<std::mutex>& lock) {
  if (!failure_) return;
  std::exception_ptr failure = failure_;
  lock.unlock();
  std::rethrow_exception(failure);
}

std::string Workers::TakeBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spare_buffers_.empty()) return {};
  std::string buffer = std::move(spare_buffers_.back());
  spare_buffers_.pop_back();
  spare_bytes_ -= buffer.capacity();
  return buffer;
}

void Workers::Submit(Job job) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Ready outcomes wait their turn too: behind one slow job, thousands of
  // them must not pile up.
  const std::size_t size = job.ready ? Footprint(*job.ready) : MemoryOfJob(job);
  for (;;) {
    Deliver(lock);
    // After a failure, a job meant for a worker will never run and counts as dropped before the
    // rethrow. A ready outcome is not counted.
    if (failure_ && !job.ready) ++dropped_;
    RethrowFailure(lock);
    // pending_ == 0 lets a job larger than the bound through alone. Otherwise the caller waits for
    // outcomes to be delivered.
    if (pending_ == 0 || pending_bytes_ + size <= kMaxBytesInFlight) break;
    outcome_ready_.wait(lock);
  }
  const std::uint64_t sequence = next_sequence_++;
  ++pending_;
  pending_bytes_ += size;
  if (job.ready) {
    // A ready outcome takes a number like any job, and reaches the sink only after every earlier
    // one.
    done_.emplace(sequence, std::move(*job.ready));
    Deliver(lock);
    return;
  }
  job.work_sequence = next_work_sequence_++;
  queue_.push_back({sequence, size, std::move(job)});
  lock.unlock();
  work_ready_.notify_one();
}

void Workers::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Deliver(lock);
    RethrowFailure(lock);
    // Once every number has been delivered, nothing is queued, running or waiting.
    if (next_delivery_ == next_sequence_) return;
    outcome_ready_.wait(lock);
  }
}

std::size_t Workers::Abandon() {
  Stop();
  std::unique_lock<std::mutex> lock(mutex_);
  // What was finished goes into the counts, even behind a gap.
  while (!done_.empty()) {
    next_delivery_ = done_.begin()->first;
    Deliver(lock);
  }
  return dropped_;
}

}  // namespace pluv
