#include "pluvreihe/text_number.h"

#include <charconv>
#include <cmath>

namespace pluv {

namespace {

// Longer than any number a person or GDAL writes.
constexpr std::size_t kMaxNumberText = 64;

}  // namespace

std::optional<double> ParseDecimal(std::string_view text, bool comma_too) {
  if (text.empty() || text.size() > kMaxNumberText) return std::nullopt;
  char copy[kMaxNumberText];
  std::size_t n = 0;
  // from_chars takes no "+" sign.
  if (text.front() == '+') text.remove_prefix(1);
  for (char c : text) copy[n++] = comma_too && c == ',' ? '.' : c;
  double value = 0;
  const auto [end, error] = std::from_chars(copy, copy + n, value);
  if (error != std::errc() || end != copy + n || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace pluv
