/*
 * Checks CheckRwProduct() against generated products from rwgen: one whole product of each grid,
 * and copies altered by one field, cut short or lengthened. Each table case names the reason it
 * must fail with, or "" when it must pass. For whole products the test also checks the stamp, the
 * grid flag and the header size. A second test pins the detail text of several reasons.
 */
#include "pluvimport/products/rw_check.h"

#include <gtest/gtest.h>

#include "rwgen.h"

namespace pluv {
namespace {

// Stamp 1606011250 (YYMMDDHHmm) becomes the header start "RW011250" "10000" "0616". Its 134-byte
// header and 1,620,000 cell bytes make the "BY1620134" that cases below alter.
const std::string kWhole = rwgen::Product(rwgen::Header("1606011250"), rwgen::Ramp);
// A product of the climatology, on the 1100 x 900 grid.
const std::string kWholeExtended = rwgen::ClimatologyProduct(rwgen::ClimatologyHeader("1606011250"), rwgen::Ramp);

// Alters only the first occurrence of `from`, which must occur: with npos as position,
// std::string::replace throws std::out_of_range.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct ProductCase {
  const char* name;
  std::string bytes;
  // Compared with the Problem's reason, so it must be one of the problem.h constants exactly.
  std::string_view reason;  // "" for a whole product
  bool extended = false;    // a whole product of the 1100 x 900 grid
};

// Lets a failing case print only its name instead of its bytes, which run to nearly two megabytes.
void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

class CheckRw : public testing::TestWithParam<ProductCase> {};

TEST_P(CheckRw, TellsWholeProductsFromDamagedOnes) {
  const ProductCase& c = GetParam();
  const RwCheck check = CheckRwProduct(c.bytes);
  EXPECT_EQ(check.whole, c.reason.empty());
  EXPECT_EQ(check.problem.reason, c.reason);
  if (c.reason.empty()) {
    EXPECT_EQ(check.stamp, "1606011250");
    EXPECT_EQ(check.extended, c.extended);
    // The header size counts byte 3 itself. For kWhole, byte 3 stands at index 133, so header_size
    // is 134.
    EXPECT_EQ(check.header_size, c.bytes.find('\x03') + 1);
  }
}

// The lambda names each instantiated test after its case, so those names must be unique and usable
// as gtest test names.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckRw,
    testing::Values(
        ProductCase{"whole", kWhole, ""},
        ProductCase{"other_product", "SF" + kWhole.substr(2), kNoRwProduct},
        ProductCase{"empty", "", kNoRwProduct},
        ProductCase{"letters_in_the_time", Replaced(kWhole, "RW011250", "RW01x250"), kNoRwProduct},
        ProductCase{"single_radar", Replaced(kWhole, "RW01125010000", "RW01125010132"), kNotComposite},
        ProductCase{"no_byte_3", rwgen::WithoutHeaderEnd(4000), kNoHeaderEnd},
        ProductCase{"other_grid", Replaced(kWhole, "GP 900x 900", "GP1200x1100"), kWrongGrid},
        ProductCase{"no_grid_field", Replaced(kWhole, "GP 900x 900", "XX 900x 900"), kWrongGrid},
        // The climatology's grid: 1,980,000 bytes of cells, and a BY field that says so.
        ProductCase{"extended", kWholeExtended, "", true},
        ProductCase{"extended_grid_field_on_900_cells", Replaced(kWhole, "GP 900x 900", "GP1100x 900"),
                    kIncomplete},
        ProductCase{"extended_one_byte_short", kWholeExtended.substr(0, kWholeExtended.size() - 1), kIncomplete},
        ProductCase{"extended_cut_to_900_rows", kWholeExtended.substr(0, 164 + 1'620'000), kIncomplete},
        ProductCase{"extended_one_byte_long", kWholeExtended + "x", kTooLong},
        ProductCase{"extended_length_field_of_900_cells", Replaced(kWholeExtended, "BY1980164", "BY1620164"),
                    kLengthMismatch},
        ProductCase{"extended_single_radar", Replaced(kWholeExtended, "RW01125010000", "RW01125010132"),
                    kNotComposite},
        ProductCase{"extended_hour_24",
                    rwgen::ClimatologyProduct(rwgen::ClimatologyHeader("1606012450"), rwgen::Zero), kBadTime},
        ProductCase{"one_byte_short", kWhole.substr(0, kWhole.size() - 1), kIncomplete},
        ProductCase{"header_only", kWhole.substr(0, 134), kIncomplete},
        ProductCase{"one_byte_long", kWhole + "x", kTooLong},
        ProductCase{"length_field_of_another_size", Replaced(kWhole, "BY1620134", "BY1620133"),
                    kLengthMismatch},
        ProductCase{"length_field_with_letters", Replaced(kWhole, "BY1620134", "BY16201x4"),
                    kLengthMismatch},
        ProductCase{"no_length_field", Replaced(kWhole, "BY1620134", "XX1620134"), kLengthMismatch},
        ProductCase{"month_13", rwgen::Product(rwgen::Header("1613011250"), rwgen::Zero), kBadTime},
        ProductCase{"hour_24", rwgen::Product(rwgen::Header("1606012450"), rwgen::Zero), kBadTime},
        ProductCase{"no_29_february_2015", rwgen::Product(rwgen::Header("1502290050"), rwgen::Zero),
                    kBadTime}),
    [](const testing::TestParamInfo<ProductCase>& info) { return std::string(info.param.name); });

// The detail gives the figures the reason was judged on, so a report line shows how far a file is
// off.
TEST(CheckRw, DetailSaysHowFarOff) {
  EXPECT_EQ(CheckRwProduct(kWhole.substr(0, 1'000'000)).problem.detail, "1000000 statt 1620134 Bytes");
  EXPECT_EQ(CheckRwProduct(Replaced(kWhole, "GP 900x 900", "GP1200x1100")).problem.detail,
            "GP1200x1100");
  // The grid field alone decides the expected length. "GP1100x 900" over 900 x 900 cells expects
  // 134 + 1,980,000 = 1,980,134 bytes and finds fewer.
  EXPECT_EQ(CheckRwProduct(Replaced(kWhole, "GP 900x 900", "GP1100x 900")).problem.detail,
            "1620134 statt 1980134 Bytes");
  // BY counts the whole file, header included. "BY1620000" therefore disagrees with the 1,620,134
  // bytes actually there.
  EXPECT_EQ(CheckRwProduct(Replaced(kWhole, "BY1620134", "BY1620000")).problem.detail,
            "BY1620000, Datei 1620134 Bytes");
  EXPECT_EQ(CheckRwProduct(Replaced(kWhole, "RW01125010000", "RW01125010132")).problem.detail,
            "Produktnummer 10132");
}

}  // namespace
}  // namespace pluv
