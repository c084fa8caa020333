// The windows of pluvdauer for one cell, straight from their definition, as
// the tests check the program against: every window of D hours summed hour
// by hour; one counts only when each of its hours had a product and the
// cell's reading was 0 or 1 there; the largest sum and the end of the
// earliest window with it; events counted in time order, a window that
// reaches the threshold when it begins after the end of the last counted.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace pluv {

struct CellWindows {
  std::int64_t maximum = -1, end = -1;  // -1: no window
  std::vector<std::int64_t> events;     // per threshold; -1 without a window
  bool operator==(const CellWindows&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CellWindows& w) {
  out << "max " << w.maximum << " end " << w.end << " events";
  for (const std::int64_t e : w.events) out << " " << e;
  return out;
}

// The cell's windows of D hours over `hours` hours; read(h) tells whether
// hour h had a product, word(h) the cell's word there.
inline CellWindows WindowsOfCell(int hours, const std::function<bool(int h)>& read,
                                 const std::function<std::uint16_t(int h)>& word, int D,
                                 const std::vector<std::int32_t>& thresholds) {
  CellWindows result;
  result.events.assign(thresholds.size(), 0);
  std::vector<std::int64_t> last_event(thresholds.size(), -1'000'000);
  for (int t = D - 1; t < hours; ++t) {
    bool whole = true;
    std::int64_t sum = 0;
    for (int h = t - D + 1; h <= t; ++h) {
      const std::uint16_t w = read(h) ? word(h) : 0;
      if (!read(h) || (w & 0xE000) != 0) whole = false;
      sum += w & 0x0FFF;
    }
    if (!whole) continue;
    if (sum > result.maximum) {
      result.maximum = sum;
      result.end = t;
    }
    for (std::size_t k = 0; k < thresholds.size(); ++k) {
      if (sum >= thresholds[k] && t - D + 1 > last_event[k]) {
        ++result.events[k];
        last_event[k] = t;
      }
    }
  }
  if (result.maximum < 0) result.events.assign(thresholds.size(), -1);
  return result;
}

}  // namespace pluv
