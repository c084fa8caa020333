/*
 * Checks raw bytes as a DWD RW composite product and derives time stamps, folders and file names
 * from them. CheckRwProduct runs its checks in a fixed order: an "RW" start with 15 digits,
 * product number 10000, a header end within kMaxHeaderBytes, a 900 or 1100 grid, a total size of
 * header plus cell bytes, a BY field equal to that size, and a valid header time. The first
 * failure sets problem and returns; only a full pass sets whole, extended and header_size. Field
 * lookups search only the header text before the site list, so site names cannot pose as fields.
 * Stamps are YYMMDDHHmm strings, taken apart by the Stamp helpers and used by the path builders.
 */
#include "pluvimport/rw_check.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/platform.h"
#include "common/rw_product.h"
#include "pluvimport/rw_crop.h"

namespace pluv {

namespace {

// "RW" DDHHmm NNNNN MMYY: the fixed start of every RW header.
constexpr std::size_t kHeaderStartSize = 2 + 6 + 5 + 4;
// Where the header keeps the product number: the composite of all radars is 10000.
constexpr std::size_t kProductNumberAt = 8;
constexpr std::string_view kComposite = "10000";

// Does not reject non-digits; ValidStamp and DataPathAboveYearAndMonth test AllDigits before using
// it.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = 10 * n + (c - '0');
  return n;
}

// The part of `header` before its site list "<...>", whose names might hold anything.
std::string_view Fields(std::string_view header) { return header.substr(0, header.find(kSiteListStart)); }

// The text of the field `name` of `header` (up to the site list), at most
// `size` characters; "" when the header has no such field.
std::string_view Field(std::string_view header, std::string_view name, std::size_t size) {
  // Uses the first occurrence of name. substr stops at the end, so a field close to the site list
  // may come back shorter than size.
  const std::string_view fields = Fields(header);
  const std::size_t at = fields.find(name);
  return at == std::string_view::npos ? std::string_view() : fields.substr(at + name.size(), size);
}

// The prefix of a product name that `name` begins with, or "".
std::string_view ProductPrefixOf(std::string_view name) {
  if (name.starts_with(kProductPrefix)) return kProductPrefix;
  if (name.starts_with(kClimatologyPrefix)) return kClimatologyPrefix;
  return {};
}

// The length the BY field gives (blanks before the digits allowed), or -1.
long long LengthOfField(std::string_view field) {
  // Blanks before the digits are skipped and the digits end at the first non-digit. More than 12
  // digits gives -1, so n cannot overflow long long. Example: "  12345" gives 12345.
  const std::size_t digits = field.find_first_not_of(' ');
  if (digits == std::string_view::npos) return -1;
  field.remove_prefix(digits);
  field = field.substr(0, field.find_first_not_of("0123456789"));
  if (field.empty() || field.size() > 12) return -1;
  long long n = 0;
  for (char c : field) n = 10 * n + (c - '0');
  return n;
}

}  // namespace

// An empty text does not count as digits.
bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

// Splits at either kind of slash, whatever the platform.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsSeparator(char c) { return c == '/' || c == kDirSeparator[0]; }

// Keeps everything up to and including the last separator, or "" when there is none. Example:
// "a/b/c" gives "a/b/".
std::string DataPathFolder(std::string_view data_path) {
  std::size_t end = data_path.size();
  while (end > 0 && !IsSeparator(data_path[end - 1])) --end;
  return std::string(data_path.substr(0, end));
}

// The path must end with a separator, its last folder must be a month from 01 to 12, and the
// folder before it a four-digit year. Example: "/data/2025/09/" gives "/data/". "2025/09/" gives
// an empty string, which is not nullopt.
std::optional<std::string> DataPathAboveYearAndMonth(std::string_view data_path) {
  // Takes the last folder off `path` (which ends with separators): its name.
  auto last_folder = [](std::string_view& path) {
    while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    std::size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    const std::string_view name = path.substr(start);
    path.remove_suffix(name.size());
    return name;
  };
  std::string_view path = data_path;
  if (path.empty() || !IsSeparator(path.back())) return std::nullopt;
  const std::string_view month = last_folder(path);
  if (month.size() != 2 || !AllDigits(month) || Number(month) < 1 || Number(month) > 12) return std::nullopt;
  if (path.empty() || !IsSeparator(path.back())) return std::nullopt;
  const std::string_view year = last_folder(path);
  if (year.size() != 4 || !AllDigits(year)) return std::nullopt;
  return std::string(path);
}

bool NamedLikeProduct(std::string_view path) { return !ProductPrefixOf(BaseName(path)).empty(); }

// Example: the prefix followed by "2509220540-dwd---bin" gives "2509220540". Ten digits followed
// by another digit or a letter give "".
std::string NameStamp(std::string_view path) {
  const std::string_view name = BaseName(path);
  const std::string_view prefix = ProductPrefixOf(name);
  if (prefix.empty()) return "";
  const std::string_view stamp = name.substr(prefix.size(), 10);
  if (stamp.size() != 10 || !AllDigits(stamp)) return "";
  // The stamp ends where the name goes on with "-": 11 digits are no stamp.
  const std::string_view rest = name.substr(prefix.size() + 10);
  if (!rest.empty() && rest.front() != '-' && rest.front() != '.') return "";
  return std::string(stamp);
}

// YY maps to 2000–2099. year_month_day::ok rejects 29 February 2025, day 00 and month 13. Hours
// must be below 24 and minutes below 60.
bool ValidStamp(std::string_view stamp) {
  if (stamp.size() != 10 || !AllDigits(stamp)) return false;
  using namespace std::chrono;
  const year_month_day date{year{2000 + Number(stamp.substr(0, 2))},
                            month{static_cast<unsigned>(Number(stamp.substr(2, 2)))},
                            day{static_cast<unsigned>(Number(stamp.substr(4, 2)))}};
  return date.ok() && Number(stamp.substr(6, 2)) < 24 && Number(stamp.substr(8, 2)) < 60;
}

// npos when the field is not in the header.
std::size_t FieldAt(std::string_view header, std::string_view name) { return Fields(header).find(name); }

// The header starts with "RW", followed by DDHHmm, the five-digit product number and MMYY, all
// digits.
bool LooksLikeRwProduct(std::string_view bytes) {
  return bytes.size() >= kHeaderStartSize && bytes.starts_with("RW") &&
         AllDigits(bytes.substr(2, kHeaderStartSize - 2));
}

RwCheck CheckRwProduct(std::string_view bytes) {
  RwCheck check;
  if (!LooksLikeRwProduct(bytes)) {
    check.problem = {std::string(kNoRwProduct), ""};
    return check;
  }
  const std::string_view number = bytes.substr(kProductNumberAt, kComposite.size());
  if (number != kComposite) {
    check.problem = {std::string(kNotComposite), "Produktnummer " + std::string(number)};
    return check;
  }
  // Only the first kMaxHeaderBytes are searched, so bytes without a header end fail without a scan
  // of the whole input.
  const void* end = std::memchr(bytes.data(), kHeaderEnd, std::min(bytes.size(), kMaxHeaderBytes));
  if (end == nullptr) {
    check.problem = {std::string(kNoHeaderEnd),
                     "nicht in den ersten " + std::to_string(std::min(bytes.size(), kMaxHeaderBytes)) +
                         " Bytes"};
    return check;
  }
  // header_size includes the end byte; header leaves it out, and so does the field search.
  const std::size_t header_size = static_cast<const char*>(end) - bytes.data() + 1;
  const std::string_view header = bytes.substr(0, header_size - 1);
  const std::string_view grid = Field(header, kGridField, kGrid900.size());
  if (grid != kGrid900 && grid != kGrid1100) {
    check.problem = {std::string(kWrongGrid),
                     grid.empty() ? "kein Feld GP" : "GP" + std::string(grid)};
    return check;
  }
  const bool extended = grid == kGrid1100;
  const std::size_t whole_size = header_size + (extended ? kExtendedCellBytes : kCellBytes);
  // A short file is reported as incomplete and a long one as too long, both with the byte counts.
  if (bytes.size() != whole_size) {
    check.problem = {std::string(bytes.size() < whole_size ? kIncomplete : kTooLong),
                     std::to_string(bytes.size()) + " statt " + std::to_string(whole_size) +
                         " Bytes"};
    return check;
  }
  // The header's own length of the product must agree: a header that says
  // otherwise belongs to another product, or was altered.
  const std::string_view by = Field(header, kLengthField, kLengthDigits);
  if (LengthOfField(by) != static_cast<long long>(bytes.size())) {
    check.problem = {std::string(kLengthMismatch),
                     by.empty() ? "kein Feld BY"
                                : "BY" + std::string(by) + ", Datei " + std::to_string(bytes.size()) +
                                      " Bytes"};
    return check;
  }
  // YY MM from the header's MMYY, then its DDHHmm.
  check.stamp = std::string(bytes.substr(15, 2)) + std::string(bytes.substr(13, 2)) +
                std::string(bytes.substr(2, 6));
  if (!ValidStamp(check.stamp)) {
    check.problem = {std::string(kBadTime), "Kopf " + std::string(bytes.substr(0, kHeaderStartSize))};
    // A failed check carries no stamp.
    check.stamp.clear();
    return check;
  }
  check.whole = true;
  check.extended = extended;
  check.header_size = header_size;
  return check;
}

// data_path is expected to end with a separator. Example: "/d/" and "2509220540" give
// "/d/2025/09/" when kDirSeparator is "/".
std::string ProductFolder(std::string_view data_path, std::string_view stamp) {
  return std::string(data_path) + "20" + std::string(stamp.substr(0, 2)) + kDirSeparator +
         std::string(stamp.substr(2, 2)) + kDirSeparator;
}

std::string ProductPathPattern() {
  return std::string("JJJJ") + kDirSeparator + "MM" + kDirSeparator + "raa01-rw_10000-JJMMTTHHmm-dwd---bin";
}

std::string ProductFileName(std::string_view stamp) {
  return std::string(kProductPrefix) + std::string(stamp) + "-dwd---bin";
}

// Minute digits 8–9 of a YYMMDDHHmm stamp. StampHour keeps YYMMDDHH, which names the hour.
int StampMinute(std::string_view stamp) { return Number(stamp.substr(8, 2)); }

std::string_view StampHour(std::string_view stamp) { return stamp.substr(0, 8); }

bool IsReadMinute(int minute) { return minute == 50 || minute == 45; }

// Without a header end within kMaxHeaderBytes, the searched header is empty and the series is "".
std::string ProductSeries(std::string_view bytes) {
  const void* end = std::memchr(bytes.data(), kHeaderEnd, std::min(bytes.size(), kMaxHeaderBytes));
  const std::size_t header_size = end == nullptr ? 0 : static_cast<const char*>(end) - bytes.data();
  return std::string(Field(bytes.substr(0, header_size), kVersionField, kVersionSize));
}

// Counts bytes that are not UTF-8 continuation bytes, which is one per character of valid UTF-8.
std::size_t Characters(std::string_view text) {
  std::size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return characters;
}

}  // namespace pluv
