#include "product_readers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "failure.h"

namespace pluv {

int ReaderThreadsFor(const char* setting, unsigned cores) {
  if (setting != nullptr && *setting != '\0') {
    const char* end = setting + std::strlen(setting);
    unsigned long threads = 0;
    const auto [stop, error] = std::from_chars(setting, end, threads);
    if (error == std::errc{} && stop == end && threads >= 1) {
      return static_cast<int>(std::min<unsigned long>(threads - 1, kMaxReaderThreads));
    }
    if (error == std::errc::result_out_of_range && stop == end) return kMaxReaderThreads;
  }
  // A system that does not tell its cores gets the one reader of two cores.
  const unsigned known = cores == 0 ? 2 : cores;
  return static_cast<int>(std::min<unsigned>(known - 1, kMaxReaderThreads));
}

ProductReaders::Slot::Slot(std::size_t max_packed, std::size_t max_product) : gzip(max_packed, max_product) {}

ProductReaders::ProductReaders(Platform& platform, int readers, std::size_t max_packed, std::size_t max_product,
                               PlainProducts plain)
    : platform_(platform), max_product_(max_product), plain_(plain) {
  const int threads = std::clamp(readers, 1, kMaxReaderThreads);
  // The run's own thread reads ahead too while it waits for its next
  // product, and holds the one it works on: it has its products in flight
  // as a reader thread has, else the readers would often find no room.
  for (int i = 0; i < (threads + 1) * kProductsPerReader; ++i) {
    slots_.push_back(std::make_unique<Slot>(max_packed, max_product));
  }
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a limit of the system): fewer read ahead
    }
  }
}

ProductReaders::~ProductReaders() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool ProductReaders::Offer(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty() || in_flight_ == slots_.size()) return false;
    Slot& slot = At(in_flight_);
    slot.name = name;  // the string keeps its room from product to product
    slot.state = State::kQueued;
    ++in_flight_;
  }
  changed_.notify_all();
  return true;
}

const ProductBytes* ProductReaders::Take(const std::string& name) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (in_flight_ > 0 && At(0).state == State::kTaken) DropOldest();  // not given back
  if (in_flight_ == 0 || At(0).name != name) return nullptr;
  Slot& slot = At(0);
  for (;;) {
    switch (slot.state) {
      case State::kRead:
        slot.state = State::kTaken;
        return &slot.bytes;
      case State::kQueued:  // no thread came to it yet: the run is as quick
      case State::kNotRead:
      case State::kTaken:
        DropOldest();
        return nullptr;
      case State::kReading:
        // Rather than wait idle, read a later product that waits for a thread.
        if (Slot* later = StartNext()) {
          lock.unlock();
          const bool read = Read(*later);
          lock.lock();
          Finish(*later, read);
        } else {
          changed_.wait(lock);
        }
        break;
    }
  }
}

void ProductReaders::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (in_flight_ > 0 && At(0).state == State::kTaken) DropOldest();
}

ProductReaders::Slot* ProductReaders::StartNext() {
  for (std::size_t i = 0; i < in_flight_; ++i) {
    Slot& slot = At(i);
    if (slot.state == State::kQueued) {
      slot.state = State::kReading;
      return &slot;
    }
  }
  return nullptr;
}

bool ProductReaders::Read(Slot& slot) {
  const bool plain = !IsGzipName(slot.name);
  if (plain && plain_ == PlainProducts::kHinted) {
    platform_.WillRead(slot.name);
    return false;
  }
  // Whatever goes wrong, the run meets it again when it reads the product itself.
  try {
    if (plain) return ReadPlain(slot);
    slot.gzip.ReadFile(platform_, slot.name);  // what the run would do itself
    slot.bytes = ProductBytes{slot.gzip.data(), slot.gzip.size()};
    return true;
  } catch (...) {
    return false;
  }
}

bool ProductReaders::ReadPlain(Slot& slot) {
  CheckFileName(slot.name);
  // One byte more than a product may have tells a file that is larger.
  if (slot.plain == nullptr) slot.plain.reset(new std::uint8_t[max_product_ + 1]);
  std::size_t filled = 0;
  // Larger than a product: the run reads it in blocks.
  if (ReadWholeFile(platform_, slot.name, slot.plain.get(), max_product_, &filled) != 0 || filled > max_product_) {
    return false;
  }
  slot.bytes = ProductBytes{slot.plain.get(), filled};
  return true;
}

void ProductReaders::Finish(Slot& slot, bool read) {
  slot.state = read ? State::kRead : State::kNotRead;
  changed_.notify_all();
}

void ProductReaders::DropOldest() {
  oldest_ = (oldest_ + 1) % slots_.size();
  --in_flight_;
}

void ProductReaders::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Slot* slot = nullptr;
    changed_.wait(lock, [&] { return ending_ || (slot = StartNext()) != nullptr; });
    if (ending_) return;
    lock.unlock();
    const bool read = Read(*slot);
    lock.lock();
    Finish(*slot, read);
  }
}

}  // namespace pluv
