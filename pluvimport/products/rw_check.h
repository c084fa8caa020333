// Binary RW products as pluvimport takes them: the checks of a product's
// header and length that say whether it is whole, and its series.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/grid_field.h"
#include "pluvimport/products/problem.h"

namespace pluv {

// The longest header taken, its byte 3 included; real ones have a few hundred bytes.
inline constexpr std::size_t kMaxHeaderBytes = 4096;

// The grid field of a header (common/grid_field.h) gives the tree's grid,
// kGrid900, or the climatology's.
inline constexpr std::string_view kGrid1100 = "1100x 900";
// The version field of a reprocessed series: "VR", then the version
// ("2017.002" for the climatology); the operational products have none.
inline constexpr std::string_view kVersionField = "VR";
inline constexpr std::size_t kVersionSize = 8;
// The length field: "BY", then the whole product's length in bytes, in
// seven characters for a product of either grid.
inline constexpr std::string_view kLengthField = "BY";
inline constexpr int kLengthDigits = 7;

// True when `bytes` begin like an RW header: "RW", DDHHmm, the composite's
// number and MMYY, all digits.
bool LooksLikeRwProduct(std::string_view bytes);

// Where the field `name` ("GP", "BY", ...) of `header` begins: its first
// place before the site list "<...>", whose names might hold anything; npos
// when there is none.
std::size_t FieldAt(std::string_view header, std::string_view name);

// A binary product checked: its stamp, or why it may not be laid into the tree.
struct RwCheck {
  bool whole = false;
  bool extended = false;        // on the 1100 x 900 grid: to be cropped (rw_crop.h)
  std::size_t header_size = 0;  // its header, byte 3 included, when whole
  std::string stamp;            // YYMMDDHHmm of its header
  Problem problem;              // when not whole
};

// Checks that `bytes` are one whole product the period tools can read, or
// one of the climatology that can be cropped to such: an RW header ended by
// byte 3 within kMaxHeaderBytes, the grid 900 x 900 or 1100 x 900, exactly
// the header and the grid's cells (1,620,000 or 1,980,000 bytes), a BY field
// of that length, and a real time.
RwCheck CheckRwProduct(std::string_view bytes);

// The series a product belongs to, by the header at the start of `bytes`:
// the version of a reprocessed series ("2017.002"), "" for the operational
// products. Products of different series never share an hour of the tree.
std::string ProductSeries(std::string_view bytes);

// The series `series` (as ProductSeries gives it) as pluvimport's options
// name it: "betrieb", "klima" (2017.002), or "klima" and another version.
std::string SeriesName(std::string_view series);
// The series that `name` (as SeriesName gives it) names; none for another text.
std::optional<std::string> SeriesOfName(std::string_view name);

}  // namespace pluv
