#include "pluvimport/products/rw_check.h"

#include <algorithm>
#include <cstring>

#include "common/product_tree.h"
#include "common/rw_product.h"

namespace pluv {

namespace {

// "RW" DDHHmm NNNNN MMYY: the fixed start of every RW header.
constexpr std::size_t kHeaderStartSize = 2 + 6 + 5 + 4;
// Where the header keeps the product number: the composite of all radars is 10000.
constexpr std::size_t kProductNumberAt = 8;
constexpr std::string_view kComposite = "10000";

// The part of `header` before its site list "<...>", whose names might hold anything.
std::string_view Fields(std::string_view header) { return header.substr(0, header.find(kSiteListStart)); }

// The text of the field `name` of `header` (up to the site list), at most
// `size` characters; "" when the header has no such field.
std::string_view Field(std::string_view header, std::string_view name, std::size_t size) {
  const std::string_view fields = Fields(header);
  const std::size_t at = fields.find(name);
  return at == std::string_view::npos ? std::string_view() : fields.substr(at + name.size(), size);
}

// The length the BY field gives (blanks before the digits allowed), or -1.
long long LengthOfField(std::string_view field) {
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

std::size_t FieldAt(std::string_view header, std::string_view name) { return Fields(header).find(name); }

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
  const void* end = std::memchr(bytes.data(), kHeaderEnd, std::min(bytes.size(), kMaxHeaderBytes));
  if (end == nullptr) {
    check.problem = {std::string(kNoHeaderEnd),
                     "nicht in den ersten " + std::to_string(std::min(bytes.size(), kMaxHeaderBytes)) +
                         " Bytes"};
    return check;
  }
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
    check.stamp.clear();
    return check;
  }
  check.whole = true;
  check.extended = extended;
  check.header_size = header_size;
  return check;
}

std::string ProductSeries(std::string_view bytes) {
  const void* end = std::memchr(bytes.data(), kHeaderEnd, std::min(bytes.size(), kMaxHeaderBytes));
  const std::size_t header_size = end == nullptr ? 0 : static_cast<const char*>(end) - bytes.data();
  return std::string(Field(bytes.substr(0, header_size), kVersionField, kVersionSize));
}

std::string SeriesName(std::string_view series) {
  if (series.empty()) return "betrieb";
  if (series == "2017.002") return "klima";
  return "klima " + std::string(series);
}

std::optional<std::string> SeriesOfName(std::string_view name) {
  if (name == "betrieb") return "";
  if (name == "klima") return "2017.002";
  if (name.starts_with("klima ") && name.size() > 6 && name.find('\n') == std::string_view::npos) {
    return std::string(name.substr(6));
  }
  return std::nullopt;
}

}  // namespace pluv
