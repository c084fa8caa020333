// Binary RW products as pluvimport takes them: product names and their
// stamps, the checks that a product is whole, and its place in the tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/grid_field.h"
#include "pluvimport/problem.h"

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

// What every product name begins with, in the tree and in the operational
// deliveries.
inline constexpr std::string_view kProductPrefix = "raa01-rw_10000-";
// What the names of the reprocessed climatology's products begin with.
inline constexpr std::string_view kClimatologyPrefix = "raa01-rw2017.002_10000-";

// True for a text of one or more decimal digits only.
bool AllDigits(std::string_view text);

// The last component of a path or member name ("a/b/c" and "a\\b\\c" give
// "c" on every system, so that names are judged alike everywhere).
std::string_view BaseName(std::string_view path);

// True for a character that separates folders in the paths of this system:
// "/", and on Windows "\\" too.
bool IsSeparator(char c);

// The folder part of the data path, up to its last separator ("" when it
// has none: the working folder); what follows begins the year folders' names.
std::string DataPathFolder(std::string_view data_path);

// The data path above a year and a month folder that `data_path` ends
// with ("/archiv/rw/" for "/archiv/rw/2016/06/"): the data path a user who
// typed it probably meant. None when it does not end so.
std::optional<std::string> DataPathAboveYearAndMonth(std::string_view data_path);

// True for a name (its last component) that begins like a product name,
// of the tree's form or of the climatology's.
bool NamedLikeProduct(std::string_view path);

// The stamp YYMMDDHHmm that a name holds after kProductPrefix or
// kClimatologyPrefix, or "".
std::string NameStamp(std::string_view path);

// True for a stamp YYMMDDHHmm of a real time (the year is 2000 + YY).
bool ValidStamp(std::string_view stamp);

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

// The folder of the product with `stamp` below `data_path` (joined as typed):
// data_path YYYY/MM/ with YYYY = 2000 + YY, joined with kDirSeparator.
std::string ProductFolder(std::string_view data_path, std::string_view stamp);

// "raa01-rw_10000-" stamp "-dwd---bin".
std::string ProductFileName(std::string_view stamp);

// What the tree adds to the data path for a product, as a pattern of the
// same length: JJJJ/MM/raa01-rw_10000-JJMMTTHHmm-dwd---bin, with kDirSeparator.
std::string ProductPathPattern();

// The characters of a UTF-8 text (a sequence counts once), as names are measured.
std::size_t Characters(std::string_view text);

// The minute of a stamp (its last two digits).
int StampMinute(std::string_view stamp);

// The hour YYMMDDHH of a stamp: the products of one hour, whatever their
// minute, share it.
std::string_view StampHour(std::string_view stamp);

// True for the minutes of an hour that the period tools read: 50, else 45.
bool IsReadMinute(int minute);

// The series a product belongs to, by the header at the start of `bytes`:
// the version of a reprocessed series ("2017.002"), "" for the operational
// products. Products of different series never share an hour of the tree.
std::string ProductSeries(std::string_view bytes);

}  // namespace pluv
