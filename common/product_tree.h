// The tree of products that all programs share: below the data path a
// folder for each year and month (JJJJ/MM/), in it one product an hour
// named raa01-rw_10000-JJMMTTHHmm-dwd---bin, as it is or kept with gzip
// (the name and ".gz"), at minute 50, else at minute 45. The one place that
// knows these names; the tools read the tree by them, pluvimport lays it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pluv {

// What every product name begins with, in the tree and in the operational
// deliveries, and what it ends with after the stamp JJMMTTHHmm.
inline constexpr std::string_view kProductPrefix = "raa01-rw_10000-";
inline constexpr std::string_view kProductSuffix = "-dwd---bin";
// What the names of the reprocessed climatology's products begin with.
inline constexpr std::string_view kClimatologyPrefix = "raa01-rw2017.002_10000-";

// The minutes of an hour whose products the tools read, in the order they
// are looked for: 50, else 45.
inline constexpr std::array<std::string_view, 2> kReadMinutes = {"50", "45"};

// True for the minutes of an hour that the tools read (kReadMinutes).
bool IsReadMinute(int minute);

// The stamp of the same hour at the other of the two minutes read: 45 for
// a stamp of minute 50, else 50.
std::string OtherReadMinuteStamp(std::string_view stamp);

// "raa01-rw_10000-" stamp "-dwd---bin".
std::string ProductFileName(std::string_view stamp);

// The folder of a year and a month below `data_path` (joined as typed):
// data_path YYYY/MM/, joined with kDirSeparator.
std::string MonthFolder(std::string_view data_path, std::string_view year, std::string_view month);

// The folder of the product with `stamp` below `data_path`: its month
// folder, the year being 2000 + JJ.
std::string ProductFolder(std::string_view data_path, std::string_view stamp);

// What the tree adds to the data path for a product, as a pattern of the
// same length: JJJJ/MM/raa01-rw_10000-JJMMTTHHmm-dwd---bin, with kDirSeparator.
std::string ProductPathPattern();

// The characters of a year in a stamp: its third and fourth, which are its
// last two digits from the year 1000 on, fewer before ("2016" gives "16",
// "999" gives "9").
std::string_view StampYear(std::string_view year);

// True for a name (its last component) that begins like a product name,
// of the tree's form or of the climatology's.
bool NamedLikeProduct(std::string_view path);

// The stamp JJMMTTHHmm that a name holds after kProductPrefix or
// kClimatologyPrefix, or "".
std::string NameStamp(std::string_view path);

// True for a stamp JJMMTTHHmm of a real time (the year is 2000 + JJ).
bool ValidStamp(std::string_view stamp);

// The minute of a stamp (its last two digits).
int StampMinute(std::string_view stamp);

// The hour JJMMTTHH of a stamp: the products of one hour, whatever their
// minute, share it.
std::string_view StampHour(std::string_view stamp);

// True for a text of one or more decimal digits only.
bool AllDigits(std::string_view text);

// The last component of a path or member name ("a/b/c" and "a\\b\\c" give
// "c" on every system, so that names are judged alike everywhere).
std::string_view BaseName(std::string_view path);

// True for a character that separates folders in the paths of this system:
// "/", and on Windows "\\" too.
bool IsSeparator(char c);

// True for a path that ends with a separator, as data and target paths must
// for the names joined to them as typed.
bool EndsWithSeparator(std::string_view path);

// The folder part of the data path, up to its last separator ("" when it
// has none: the working folder); what follows begins the year folders' names.
std::string DataPathFolder(std::string_view data_path);

// The data path above a year and a month folder that `data_path` ends
// with ("/archiv/rw/" for "/archiv/rw/2016/06/"): the data path a user who
// typed it probably meant. None when it does not end so.
std::optional<std::string> DataPathAboveYearAndMonth(std::string_view data_path);

}  // namespace pluv
