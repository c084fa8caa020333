/*
 * Turns raw HDF5 values into cell words and writes the 900 x 900 grid of them. Raw 16-bit data
 * takes a table built by BuildRawTable, indexed by the raw value itself. Other data is first
 * turned into codes by CodeOf, and CodeTable maps each code back to its word. GatherCells then
 * looks up each cell in whichever table fits and writes its low 16 bits little-endian. It also
 * sums bit 16, the clipped mark, into the count it returns.
 */
#include "pluvimport/hdf5/odim_values.h"

#include <cmath>

#include "common/rw_product.h"

namespace pluv {

namespace {

constexpr double kTenthsPerMillimetre = 10.0;
// One table entry for each 16-bit value.
constexpr std::size_t kCodes = 1 << 16;

}  // namespace

std::uint16_t CellWordOf(double raw, const Scaling& scaling, bool* clipped) {
  *clipped = false;
  if (raw == scaling.nodata) return kNoDataWord;
  if (raw == scaling.undetect) return 0;
  // Gain 0.1 and raw 3 give 0.30000000000000004 mm, times 10 and rounded: 3.
  const double tenths = std::round((scaling.offset + scaling.gain * raw) * kTenthsPerMillimetre);
  // Checked before the comparisons, since NaN fails both and would reach the cast.
  if (std::isnan(tenths)) return kNoDataWord;
  // Negative amounts and -infinity fall here and count as no rain.
  if (tenths <= 0) return 0;
  if (tenths > kValueMask) {
    *clipped = true;
    return kValueMask;
  }
  return static_cast<std::uint16_t>(tenths);
}

void BuildRawTable(const Scaling& scaling, WordTable* table) {
  table->resize(kCodes);
  // Each CellWordOf call writes it before it is read.
  bool clipped;
  for (std::size_t raw = 0; raw < kCodes; ++raw) {
    const std::uint16_t word = CellWordOf(static_cast<double>(raw), scaling, &clipped);
    (*table)[raw] = word | (clipped ? kClippedMark : 0);
  }
}

std::uint16_t CodeOf(double raw, const Scaling& scaling) {
  bool clipped;
  const std::uint16_t word = CellWordOf(raw, scaling, &clipped);
  // Words never exceed 4095 or the no-data word, so 0xFFFF is free to mean clipped.
  return clipped ? kClippedCode : word;
}

const WordTable& CodeTable() {
  static const WordTable table = [] {
    WordTable codes(kCodes);
    for (std::size_t code = 0; code < kCodes; ++code) codes[code] = static_cast<std::uint32_t>(code);
    // Makes code 0xFFFF decode to 4095 with the mark, as BuildRawTable gives for clipped raw
    // values.
    codes[kClippedCode] = kValueMask | kClippedMark;
    return codes;
  }();
  return table;
}

PLUV_CELL_LOOPS
std::size_t GatherCells(const std::uint16_t* codes, const std::int32_t* source, const WordTable& table,
                        std::uint8_t* out) {
  const std::uint32_t* words = table.data();
  std::size_t clipped = 0;
  for (int k = 0; k < kCells; ++k) {
    const std::int32_t from = source[k];
    const std::uint32_t entry = from < 0 ? kNoDataWord : words[codes[from]];
    // Only kClippedMark sets bits above 15, so this adds 0 or 1.
    clipped += entry >> 16;
    out[2 * k] = static_cast<std::uint8_t>(entry);
    out[2 * k + 1] = static_cast<std::uint8_t>(entry >> 8);
  }
  return clipped;
}

}  // namespace pluv
