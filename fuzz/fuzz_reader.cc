// Fuzzes the RW reader on arbitrary file bytes B, read with and without echo
// (bit 0 of the first byte chooses), in one of four forms (bits 1 and 2):
//   0  B as a plain product, checked against what B holds;
//   1  B as a .gz file as it is: any failure of gzip, or a product;
//   2  B packed with gzip, in one member or two: read exactly as B plain;
//   3  B packed, then one byte flipped or the stream cut (where, from B):
//      either a failure of gzip before anything is read, or B plain.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/failure.h"
#include "common/rw_product.h"
#include "memory_platform.h"
#include "rwgen.h"

namespace {

// What reading one file gave: the cells handed over (checked against
// `expected` as they come, when it is given), the failure code, the echo.
struct Reading {
  int handed = 0;
  int code = 0;
  std::string echo;
};

Reading Read(const std::string& name, const std::string& file, bool echo, const std::string* expected) {
  pluv::MemoryPlatform platform;
  platform.AddFile(name, file);
  pluv::Console console(platform);
  pluv::RwReader reader(platform);
  Reading reading;
  std::size_t cells_start = 0;
  if (expected != nullptr) {
    const std::size_t end = expected->find('\x03');
    cells_start = end == std::string::npos ? expected->size() : end + 1;
  }
  try {
    reader.OpenRwProduct(name);
    reader.SkipRwHeader(echo ? &console : nullptr);
    reader.ReadRwCells([&](const pluv::RwCells& cells) {
      if (cells.first != reading.handed || cells.count <= 0) __builtin_trap();
      if (expected != nullptr &&
          std::memcmp(cells.bytes, expected->data() + cells_start + 2 * std::size_t(reading.handed),
                      2 * std::size_t(cells.count)) != 0) {
        __builtin_trap();
      }
      reading.handed += cells.count;
    });
    reader.CloseRwProduct();
  } catch (const pluv::EInOutError& e) {
    reading.code = e.code();
  }
  console.Flush();
  reading.echo = platform.output();
  if (reading.handed > pluv::kCells) __builtin_trap();
  return reading;
}

// Traps unless `reading` is what the plain product `bytes` gives.
void CheckPlain(const std::string& bytes, const Reading& reading, bool echo) {
  const std::size_t end = bytes.find('\x03');
  const std::size_t cells_start = end == std::string::npos ? bytes.size() : end + 1;
  const std::size_t complete = std::min<std::size_t>((bytes.size() - cells_start) / 2, pluv::kCells);
  if (std::size_t(reading.handed) != complete) __builtin_trap();
  const bool short_product = end == std::string::npos || complete < std::size_t(pluv::kCells);
  if (reading.code != (short_product ? pluv::kReadPastEnd : 0)) __builtin_trap();
  if (echo) {
    // Each header byte shows as one character of one or two bytes.
    const std::size_t header = std::min(cells_start, bytes.size());
    if (reading.echo.size() < header || reading.echo.size() > 2 * header) __builtin_trap();
  }
}

bool FailedAsGzip(const Reading& reading) {
  return (reading.code == pluv::kDamagedGzip || reading.code == pluv::kLargerThanProduct) &&
         reading.handed == 0 && reading.echo.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool echo = data[0] & 1;
  const int form = (data[0] >> 1) & 3;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // A place in B, from its first bytes.
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 3); ++i) at = at << 8 | std::uint8_t(bytes[i]);

  if (form == 0) {
    CheckPlain(bytes, Read("p", bytes, echo, &bytes), echo);
  } else if (form == 1) {
    const Reading reading = Read("p.gz", bytes, echo, nullptr);
    const bool product = reading.code == 0 || reading.code == pluv::kReadPastEnd;
    if (!product && !FailedAsGzip(reading)) __builtin_trap();
  } else {
    // Level 1: fast, and as good a stream as any other.
    std::string packed = at % 3 == 0 ? rwgen::GzipMembers(bytes, at / 3) : rwgen::GzipMember(bytes, 1);
    if (form == 3 && !packed.empty()) {
      const std::size_t where = at % packed.size();
      if (at & 1) {
        packed[where] = static_cast<char>(packed[where] ^ (1 << (at >> 1) % 8));
      } else {
        packed.resize(where);
      }
    }
    const Reading reading = Read("p.gz", packed, echo, form == 2 ? &bytes : nullptr);
    if (bytes.size() > pluv::kMaxInflatedProduct) {
      if (!FailedAsGzip(reading)) __builtin_trap();
    } else if (form == 2 || !FailedAsGzip(reading)) {
      // A byte that gzip does not check (the time, the system) may change:
      // the product is then B, whole.
      if (form == 3) Read("p.gz", packed, echo, &bytes);
      CheckPlain(bytes, reading, echo);
    }
  }
  return 0;
}
