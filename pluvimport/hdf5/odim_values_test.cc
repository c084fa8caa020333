/*
 * Checks CellWordOf against hand-worked scalings, and checks that the two lookup paths agree: raw
 * table versus codes through CodeTable. Both paths must give the same bytes and the same clipped
 * count for the whole grid.
 */
#include "pluvimport/hdf5/odim_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pluv {
namespace {

TEST(OdimValues, RawValueToCellWord) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Gain 0.1, offset 0, nodata 65535, undetect 0.
  const Scaling tenth{0.1, 0, 65535, 0};
  struct Case {
    Scaling scaling;
    double raw;
    std::uint16_t word;
    bool clipped;
  };
  // For example, gain 0.25 and raw 1 give 2.5 tenths, which rounds to 3. Offset 1.0, gain 0.5 and
  // raw 3 give 2.5 mm, so 25.
  const Case cases[] = {
      {tenth, 65535, kNoDataWord, false},
      {tenth, 0, 0, false},
      {tenth, 1, 1, false},
      {tenth, 3, 3, false},  // 0.1 * 3 is no exact double
      {tenth, 4095, 4095, false},
      {tenth, 4096, 4095, true},
      {tenth, 65534, 4095, true},
      {tenth, kNaN, kNoDataWord, false},
      {tenth, kInf, 4095, true},
      {tenth, -kInf, 0, false},
      // Halves round away from zero (exact binary fractions).
      {{0.25, 0, 65535, 0}, 1, 3, false},
      {{0.125, 0, 65535, 0}, 1, 1, false},
      {{0.125, 0, 65535, 0}, 3, 4, false},
      // The offset; a negative amount is no rain.
      {{0.5, 1.0, 65535, 0}, 3, 25, false},
      {{0.5, -1.0, 65535, 0}, 1, 0, false},
      {{0.5, -1.0, 65535, 0}, 10, 40, false},
      // nodata before undetect; a NaN nodata matches nothing.
      {{0.1, 0, 7, 7}, 7, kNoDataWord, false},
      {{0.1, 0, kNaN, 7}, 7, 0, false},
      {{0.1, 0, kNaN, 7}, 65535, 4095, true},
      {{kNaN, 0, 65535, 0}, 5, kNoDataWord, false},
  };
  for (const Case& c : cases) {
    // Starts opposite to the expected flag, so a call that leaves `*clipped` untouched fails.
    bool clipped = !c.clipped;
    EXPECT_EQ(CellWordOf(c.raw, c.scaling, &clipped), c.word) << c.raw << " gain " << c.scaling.gain;
    EXPECT_EQ(clipped, c.clipped) << c.raw << " gain " << c.scaling.gain;
  }
}

// The tables and the gather agree with CellWordOf, count what they cut,
// and give the no-data word outside the HDF5 grid.
TEST(OdimValues, GatherThroughBothTables) {
  const Scaling scaling{0.1, 0, 65535, 0};
  WordTable raw_table;
  BuildRawTable(scaling, &raw_table);
  // With gain 0.1: 12 stays 12, 65535 is nodata, and 4096 and 9999 (9999 tenths) are both cut to
  // 4095.
  const std::uint16_t raw[] = {0, 12, 4096, 65535, 9999};
  std::uint16_t codes[5];
  for (int i = 0; i < 5; ++i) codes[i] = CodeOf(raw[i], scaling);
  std::vector<std::int32_t> source(900 * 900);
  for (std::size_t k = 0; k < source.size(); ++k)
    source[k] = k % 7 == 6 ? -1 : static_cast<std::int32_t>(k % 7 % 5);
  std::vector<std::uint8_t> from_raw(2 * source.size()), from_codes(2 * source.size());
  const std::size_t clipped = GatherCells(raw, source.data(), raw_table, from_raw.data());
  EXPECT_EQ(GatherCells(codes, source.data(), CodeTable(), from_codes.data()), clipped);
  EXPECT_EQ(from_raw, from_codes);
  std::size_t expected_clipped = 0;
  for (std::size_t k = 0; k < source.size(); ++k) {
    bool cut = false;
    const std::uint16_t word = source[k] < 0 ? kNoDataWord : CellWordOf(raw[source[k]], scaling, &cut);
    expected_clipped += cut;
    // Rebuilds each word from its low byte first.
    ASSERT_EQ(from_raw[2 * k] | from_raw[2 * k + 1] << 8, word) << k;
  }
  EXPECT_EQ(clipped, expected_clipped);
}

}  // namespace
}  // namespace pluv
