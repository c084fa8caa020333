#include "pluvimport/products/rw_crop.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "pluvimport/products/rw_check.h"

namespace pluv {

namespace {

constexpr std::size_t kRowBytes = 2 * std::size_t{kGridSize};
constexpr std::size_t kStripBytes = 2 * std::size_t{kWestColumns};
// Of each row of the 1100 x 900 grid, the first 820 columns are the columns
// 81 to 900 of the 900 x 900 grid; the 80 behind them lie east of it.
constexpr std::size_t kSharedRowBytes = kRowBytes - kStripBytes;
static_assert(kExtendedColumns == kGridSize, "the grids share their row length");

// The BY field of a whole product of either grid holds seven digits: the
// header keeps its length when the field gets the cropped product's length.
static_assert(kMaxHeaderBytes + kExtendedCellBytes < 10'000'000 && kCellBytes >= 1'000'000);

}  // namespace

void CropExtendedProduct(std::string* product, std::size_t header_size) {
  char* const header = product->data();
  const std::string_view header_text(header, header_size - 1);
  std::memcpy(header + FieldAt(header_text, kGridField) + kGridField.size(), kGrid900.data(), kGrid900.size());
  char length[kLengthDigits + 1];
  std::snprintf(length, sizeof length, "%*zu", kLengthDigits, header_size + kCellBytes);
  std::memcpy(header + FieldAt(header_text, kLengthField) + kLengthField.size(), length, kLengthDigits);

  // Row y of the 900 x 900 grid comes from row y + 100 of the 1100 x 900
  // grid, further on in the bytes: moved from the south on, each row
  // overwrites only rows that are dropped or moved already.
  char* const cells = header + header_size;
  char strip[kStripBytes];
  for (std::size_t i = 0; i < kStripBytes; i += 2) {
    strip[i] = static_cast<char>(kNoDataWord & 0xFF);
    strip[i + 1] = static_cast<char>(kNoDataWord >> 8);
  }
  for (std::size_t y = 0; y < static_cast<std::size_t>(kGridSize); ++y) {
    char* const row = cells + y * kRowBytes;
    std::memcpy(row, strip, kStripBytes);
    std::memmove(row + kStripBytes, cells + (y + kSouthRows) * kRowBytes, kSharedRowBytes);
  }
  product->resize(header_size + kCellBytes);
}

}  // namespace pluv
