// Fuzzes the RW reader on arbitrary file bytes B, read with and without echo
// (bit 0 of the first byte chooses), in one of four forms (bits 1 and 2):
//   0  B as a plain product, checked against what B holds;
//   1  B as a .gz file as it is: any failure of gzip, or a product;
//   2  B packed with gzip, in one member or two: read exactly as B plain;
//   3  B packed, then one byte flipped or the stream cut (where, from B):
//      either a failure of gzip before anything is read, or B plain; or,
//      cut exactly where the second of two members starts, B's first part
//      plain (a whole, shorter stream).
// B plain is judged as the reader's rules say: a header without byte 3 or
// cells that end early fail with code 100, a header whose grid field gives
// another grid than 900 x 900 with code 110 before any cell.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/failure.h"
#include "common/grid_field.h"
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

// True when the header of `bytes`, which ends at `end` (its byte 3), has a
// grid field of another grid: the first "GP" before the site list, followed
// by anything but " 900x 900" up to the end of the fields.
bool OtherGrid(const std::string& bytes, std::size_t end) {
  if (end == std::string::npos) return false;
  const std::string fields = bytes.substr(0, std::min(end, bytes.find(pluv::kSiteListStart)));
  const std::size_t at = fields.find(pluv::kGridField);
  return at != std::string::npos &&
         fields.substr(at + pluv::kGridField.size(), pluv::kGrid900.size()) != pluv::kGrid900;
}

// Traps unless `reading` is what the plain product `bytes` gives.
void CheckPlain(const std::string& bytes, const Reading& reading, bool echo) {
  const std::size_t end = bytes.find('\x03');
  const std::size_t cells_start = end == std::string::npos ? bytes.size() : end + 1;
  const bool other_grid = OtherGrid(bytes, end);
  const std::size_t complete =
      other_grid ? 0 : std::min<std::size_t>((bytes.size() - cells_start) / 2, pluv::kCells);
  if (std::size_t(reading.handed) != complete) __builtin_trap();
  const bool short_product = end == std::string::npos || complete < std::size_t(pluv::kCells);
  const int code = other_grid ? pluv::kNotGrid900 : short_product ? pluv::kReadPastEnd : 0;
  if (reading.code != code) __builtin_trap();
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
    const bool product =
        reading.code == 0 || reading.code == pluv::kReadPastEnd || reading.code == pluv::kNotGrid900;
    if (!product && !FailedAsGzip(reading)) __builtin_trap();
  } else {
    // Level 1: fast, and as good a stream as any other.
    const bool two_members = at % 3 == 0;
    const std::string first =
        two_members ? bytes.substr(0, std::min<std::size_t>(at / 3, bytes.size())) : std::string();
    std::string packed = two_members ? rwgen::GzipMembers(bytes, at / 3) : rwgen::GzipMember(bytes, 1);
    // The product the stream holds: B, or B's first part alone.
    const std::string* plain = &bytes;
    if (form == 3 && !packed.empty()) {
      const std::size_t where = at % packed.size();
      if (at & 1) {
        packed[where] = static_cast<char>(packed[where] ^ (1 << (at >> 1) % 8));
      } else {
        // GzipMembers() is GzipMember() of the first part, then of the rest:
        // cut where the second member starts, the first one is left whole.
        if (two_members && where == rwgen::GzipMember(first).size()) plain = &first;
        packed.resize(where);
      }
    }
    const Reading reading = Read("p.gz", packed, echo, form == 2 ? &bytes : nullptr);
    if (plain->size() > pluv::kMaxInflatedProduct) {
      if (!FailedAsGzip(reading)) __builtin_trap();
    } else if (form == 2 || !FailedAsGzip(reading)) {
      // A byte that gzip does not check (the time, the system) may change:
      // the product is then B, whole.
      if (form == 3) Read("p.gz", packed, echo, plain);
      CheckPlain(*plain, reading, echo);
    }
  }
  return 0;
}
