/*
 * Runs one helper thread that shares a mutex, a condition variable and a state with the run. The
 * state moves from kFree to kStarted in Start, to kReady once Work has read the file, to kTaken in
 * Take, and back to kFree in Release or on a rethrown failure. The thread is created by the first
 * Start and waits for each later one.
 */
#include "read_ahead.h"

#include <system_error>

namespace pluv {

GzipReadAhead::GzipReadAhead(Platform& platform, std::size_t max_packed, std::size_t max_inflated)
    : platform_(platform), file_(max_packed, max_inflated) {}

// If a read is under way, join waits for it to end. The worker then sees ending_ at its next wait
// and returns.
GzipReadAhead::~GzipReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool GzipReadAhead::Start(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::kFree) return false;
    name_ = name;  // the string keeps its room from product to product
    failure_ = nullptr;
    state_ = State::kStarted;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // No thread to be had (a limit of the system): the run reads itself.
      std::lock_guard<std::mutex> lock(mutex_);
      // Without a thread the helper stays free and unjoinable, so a later Start tries to create
      // one again.
      state_ = State::kFree;
      return false;
    }
  } else {
    // This wakes the waiting worker, whose condition is now met by kStarted.
    changed_.notify_all();
  }
  return true;
}

const GzipFile* GzipReadAhead::Take(const std::string& name) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The name is checked before waiting, so a product never started here returns null at once
  // instead of blocking.
  if (state_ == State::kFree || state_ == State::kTaken || name != name_) return nullptr;
  changed_.wait(lock, [this] { return state_ == State::kReady; });
  if (failure_ != nullptr) {
    // The helper is freed before rethrowing, so the next Start succeeds after a failed product.
    state_ = State::kFree;
    std::rethrow_exception(failure_);
  }
  state_ = State::kTaken;
  return &file_;
}

void GzipReadAhead::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kTaken) state_ = State::kFree;
}

void GzipReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || state_ == State::kStarted; });
    if (ending_) return;
    const std::string& name = name_;  // not changed while kStarted
    // The lock is released while reading, so Take can wait and Start can answer false meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      file_.ReadFile(platform_, name);  // what the run would do itself
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    state_ = State::kReady;
    changed_.notify_all();
  }
}

}  // namespace pluv
