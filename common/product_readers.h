// Reader threads that read the products ahead of the run, and inflate
// those kept with gzip, in the order the run will take them, while the run
// works on the ones before them. They write nothing and decide nothing: a
// product they did not read whole (a failure of any kind, a file larger
// than a product, a plain one left to the run) is read by the run itself
// when it turns to it, the same way as without them, so that its failure
// comes at the same place with the same line. The transcript and the files
// stay those of a run with one thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gzip_file.h"
#include "platform.h"

namespace pluv {

// At most this many reader threads, whatever the cores.
inline constexpr int kMaxReaderThreads = 8;
// Products in flight (waiting, being read, or read and not yet taken back)
// per thread that reads: each reader thread, and the run's own.
inline constexpr int kProductsPerReader = 2;

// The reader threads for a run: `setting` is the value of PLUV_THREADS (all
// threads of the run, null when unset), `cores` the processor's. The run's
// own thread counts as one: PLUV_THREADS=1 gives none. Unset, or not a
// whole number from 1, it is one thread per core beyond the first; never
// more than kMaxReaderThreads.
int ReaderThreadsFor(const char* setting, unsigned cores);

// What the reader threads do with a plain product.
enum class PlainProducts {
  kRead,    // read it whole, as they read one kept with gzip
  kHinted,  // only ask the system to bring it from the disk; the run reads it
};

// A product read whole: its bytes, inflated when it was kept with gzip.
struct ProductBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

class ProductReaders {
 public:
  // Starts `readers` threads (at least one); with the run's thread, each
  // has up to kProductsPerReader products in flight: products of at most
  // `max_product` bytes, kept with gzip in files of at most `max_packed`
  // (as GzipFile), plain ones as `plain` says.
  ProductReaders(Platform& platform, int readers, std::size_t max_packed, std::size_t max_product,
                 PlainProducts plain);
  ProductReaders(const ProductReaders&) = delete;
  ProductReaders& operator=(const ProductReaders&) = delete;
  // Lets the products being read finish, and ends the threads.
  ~ProductReaders();

  // Queues the product `name` to be read ahead, after those queued before;
  // false when as many as the threads may hold are in flight (then offer it
  // again later) or no thread could be started.
  bool Offer(const std::string& name);
  // The product `name`, when it is the next one queued: waits until it is
  // read (reading later products meanwhile, should they wait for a thread)
  // and returns it, held until Release(). Null when it was not queued, or
  // could not be read whole: the run then reads it itself.
  const ProductBytes* Take(const std::string& name);
  // Gives the product taken back, so that its room takes the next.
  void Release();

 private:
  enum class State { kQueued, kReading, kRead, kNotRead, kTaken };
  struct Slot {
    explicit Slot(std::size_t max_packed, std::size_t max_product);
    std::string name;
    State state = State::kQueued;
    GzipFile gzip;                           // a product kept with gzip
    std::unique_ptr<std::uint8_t[]> plain;  // a plain product, taken at the first
    ProductBytes bytes;
  };

  // The slot i places behind the oldest in flight.
  Slot& At(std::size_t i) { return *slots_[(oldest_ + i) % slots_.size()]; }
  // The first slot queued and not yet being read, marked as being read; null for none.
  Slot* StartNext();
  // Reads the product of `slot`, without the lock; tells whether it was read whole.
  bool Read(Slot& slot);
  // Reads a plain product whole into the slot; false when a read failed
  // or the file is larger than a product.
  bool ReadPlain(Slot& slot);
  // Marks `slot` read, or not, and wakes those who wait for it.
  void Finish(Slot& slot, bool read);
  // Drops the oldest slot in flight.
  void DropOldest();
  void Work();

  Platform& platform_;
  const std::size_t max_product_;
  const PlainProducts plain_;
  std::vector<std::unique_ptr<Slot>> slots_;  // a ring of the products in flight
  std::size_t oldest_ = 0, in_flight_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pluv
