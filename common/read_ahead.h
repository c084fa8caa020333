// A helper thread that reads and inflates a later product kept with gzip
// while the run works on the ones before it: whenever the helper is free,
// the run hands it the next .gz ahead, and inflates the others itself, so
// that on two cores two products are inflated side by side. It writes
// nothing and decides nothing: its product, or the failure met on the way,
// waits until the run turns to that product, so the transcript stays that
// of a run without it.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "gzip_file.h"
#include "platform.h"

namespace pluv {

class GzipReadAhead {
 public:
  // Products of at most `max_packed` bytes that inflate to at most
  // `max_inflated` (as GzipFile). The thread starts with the first product.
  GzipReadAhead(Platform& platform, std::size_t max_packed, std::size_t max_inflated);
  GzipReadAhead(const GzipReadAhead&) = delete;
  GzipReadAhead& operator=(const GzipReadAhead&) = delete;
  // Waits for the product in hand, if any, and ends the thread.
  ~GzipReadAhead();

  // Starts reading and inflating `name` when the helper holds no product;
  // false when it does (the run then reads `name` itself).
  bool Start(const std::string& name);
  // For the product started last, if it is `name`: waits until it is
  // inflated and returns it, held until Release(); rethrows the failure it
  // met. Null for any other name.
  const GzipFile* Take(const std::string& name);
  // Gives the product taken back, so that the next one can be started.
  void Release();

 private:
  enum class State { kFree, kStarted, kReady, kTaken };
  void Work();

  Platform& platform_;
  GzipFile file_;  // written by the helper while kStarted, read by the run while kTaken
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kFree;
  bool ending_ = false;
  std::string name_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace pluv
