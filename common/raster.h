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
    std::int64_t last = 0;
    char text[kValueTextMax + 1] = {'0', ' '};  // the last value's text and its blank
    std::size_t length = 2;
    // The whole of `text` is copied, the row's room holding the longest
    // text for every value; only its `length` bytes are kept.
    for (int y = kGridSize; y >= 1; --y) {
      const Cell* row = grid + CellIndex(1, y);
      char* at = file_.Reserve(kRowTextMax);
      for (int x = 0; x < kGridSize; ++x) {
        const auto value = static_cast<std::int64_t>(row[x]);
        if (value != last) {
          last = value;
          char* end = std::to_chars(text, text + kValueTextMax, value).ptr;
          *end++ = ' ';
          length = static_cast<std::size_t>(end - text);
        }
        std::memcpy(at, text, sizeof text);
        at += length;
      }
      file_.Commit(at);
    }
  }
  // Writes what is left and closes the raster (one written whole takes its name).
  void CloseRaster();

 private:
  static constexpr std::size_t kValueTextMax = 20;  // "-9223372036854775808"
  static constexpr std::size_t kRowTextMax = kGridSize * (kValueTextMax + 1);

  OutputFile file_;
};

}  // namespace pluv
