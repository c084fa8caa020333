// ASCII rasters in the ESRI grid layout: six header lines, then the 810,000
// cell values, the northern row first, each followed by one blank, all on
// one line.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "output_file.h"
#include "platform.h"
#include "rw_product.h"

namespace pluv {

// The NODATA lines: rasters of sums and counts, and converted products.
constexpr std::string_view kNoDataSums = "NODATA_VALUE -1";
constexpr std::string_view kNoDataProduct = "NODATA_VALUE -2500";

class RasterWriter {
 public:
  explicit RasterWriter(Platform& platform);

  // Creates the raster `name`, replacing a file of that name as `writing`
  // says, and puts the six header lines into its buffer: they reach the
  // disk with the body.
  void OpenRaster(const std::string& name, std::string_view nodata_line, Writing writing = Writing::kInPlace);
  // Writes the body from `grid`, held in product order (row 1 first); each
  // value is the cell truncated toward zero to a 64-bit integer. A value
  // like the one before it (a dry region, one without data) takes that
  // one's text again rather than being formatted anew.
  template <typename Cell>
  void WriteRasterCells(const Cell* grid) {
    // A new value is formatted in place. A repeated one takes the text of
    // the last, copied once into `text` and from there in whole blocks
    // (the row's room holds a block for every value); only `length` bytes
    // are kept. Each row formats its first value.
    alignas(kTextBlock) char text[kTextBlock];
    for (int y = kGridSize; y >= 1; --y) {
      const Cell* row = grid + CellIndex(1, y);
      char* at = file_.Reserve(kRowTextMax);
      std::int64_t last = static_cast<std::int64_t>(row[0]);
      const char* formatted = at;
      bool copied = false;
      std::size_t length = Format(last, at);
      at += length;
      for (int x = 1; x < kGridSize; ++x) {
        const auto value = static_cast<std::int64_t>(row[x]);
        if (value != last) {
          last = value;
          formatted = at;
          copied = false;
          length = Format(value, at);
        } else {
          if (!copied) std::memcpy(text, formatted, kTextBlock);
          copied = true;
          std::memcpy(at, text, kTextBlock);
        }
        at += length;
      }
      file_.Commit(at);
    }
  }
  // Writes what is left and closes the raster (one written whole takes its name).
  void CloseRaster();

 private:
  static constexpr std::size_t kValueTextMax = 20;  // "-9223372036854775808"
  // A value's text and its blank fit in a block copied whole.
  static constexpr std::size_t kTextBlock = 32;
  static_assert(kTextBlock >= kValueTextMax + 1);
  // Writes `value` and its blank at `at`; returns their length.
  static std::size_t Format(std::int64_t value, char* at) {
    char* end = std::to_chars(at, at + kValueTextMax, value).ptr;
    *end++ = ' ';
    return static_cast<std::size_t>(end - at);
  }
  static constexpr std::size_t kRowTextMax = kGridSize * (kValueTextMax + 1) + kTextBlock;

  OutputFile file_;
};

}  // namespace pluv
