#include "pluvimport/products/rw_crop.h"

#include <gtest/gtest.h>

#include <set>

#include "pluvimport/products/rw_check.h"
#include "rwgen.h"

namespace pluv {
namespace {

// A real header of the climatology: 31 December 2017, 08:50.
const std::string kRealHeader =
    "RW310850100001217BY1980164VS 3SW   2.18.3PR E-01INT  60U0GP1100x 900MF 00000001VR2017.002MS 69"
    "<boo,ros,emd,hnr,umd,pro,ess,fld,drs,neu,nhb,oft,eis,tur,isn,fbg,mem>\x03";
constexpr std::size_t kHeaderSize = 164;
// Where its fields stand: RW DDHHmm 10000 MMYY (17 characters), then BY and
// seven digits; VS 3, SW and 9 characters, PR E-01, INT  60 and U0 (31),
// then GP and 9 characters.
constexpr std::size_t kLengthAt = 17, kGridAt = 57;

// Cells of the 1100 x 900 grid whose words tell where they are: the value
// holds the row (1 to 1100) or the column (1 to 900), the flag bits the low
// four bits of the other, so that all sixteen flag nibbles occur.
std::uint16_t RowWord(int x, int y) { return static_cast<std::uint16_t>(y | (x % 16) << 12); }
std::uint16_t ColumnWord(int x, int y) { return static_cast<std::uint16_t>(x | (y % 16) << 12); }

// The word of cell (x, y) of a product of the 900 x 900 grid.
std::uint16_t WordAt(const std::string& product, int x, int y) {
  const std::size_t at = kHeaderSize + 2 * (static_cast<std::size_t>(y - 1) * 900 + (x - 1));
  return static_cast<std::uint16_t>(static_cast<unsigned char>(product[at]) |
                                    static_cast<unsigned char>(product[at + 1]) << 8);
}

// The product of `cell` on the 1100 x 900 grid under the real header, cropped.
std::string Cropped(const rwgen::CellFunction& cell) {
  std::string product = rwgen::ClimatologyProduct(kRealHeader, cell);
  const RwCheck check = CheckRwProduct(product);
  EXPECT_TRUE(check.whole && check.extended) << check.problem.reason;
  EXPECT_EQ(check.header_size, kHeaderSize);
  CropExtendedProduct(&product, check.header_size);
  return product;
}

TEST(ClimatologyHeader, GeneratorWritesTheRealLayout) {
  EXPECT_EQ(rwgen::ClimatologyHeader("1712310850"), kRealHeader);
  ASSERT_EQ(kRealHeader.size(), kHeaderSize);
  ASSERT_EQ(kRealHeader.substr(kLengthAt, 9), "BY1980164");
  ASSERT_EQ(kRealHeader.substr(kGridAt, 11), "GP1100x 900");
}

TEST(CropExtendedProduct, HeaderTellsTheNewGridAndLengthAndKeepsTheRest) {
  const std::string product = Cropped(rwgen::Zero);
  ASSERT_EQ(product.size(), kHeaderSize + 1'620'000);
  std::string expected = kRealHeader;
  expected.replace(kLengthAt, 9, "BY1620164");  // the file's length
  expected.replace(kGridAt, 11, "GP 900x 900");
  EXPECT_EQ(product.substr(0, kHeaderSize), expected);
  EXPECT_NE(product.substr(0, kHeaderSize).find("MF 00000001VR2017.002MS 69<boo,"), std::string::npos);
  // What is laid into the tree passes the checks as a product of the 900 x 900 grid.
  const RwCheck check = CheckRwProduct(product);
  EXPECT_TRUE(check.whole);
  EXPECT_FALSE(check.extended);
  EXPECT_EQ(check.stamp, "1712310850");
}

TEST(CropExtendedProduct, EveryKeptWordComesUnchangedFromTheCellItCovers) {
  for (const auto cell : {RowWord, ColumnWord}) {
    const std::string product = Cropped(cell);
    // Cell (x, y) of the 900 x 900 grid is cell (x - 80, y + 100) of the
    // 1100 x 900 grid: the corners of the kept part, its first and last
    // column, and the western strip, which the 1100 x 900 grid does not cover.
    EXPECT_EQ(WordAt(product, 81, 1), cell(1, 101));
    EXPECT_EQ(WordAt(product, 900, 1), cell(820, 101));
    EXPECT_EQ(WordAt(product, 81, 900), cell(1, 1000));
    EXPECT_EQ(WordAt(product, 900, 900), cell(820, 1000));
    for (int y : {1, 2, 450, 899, 900}) {
      EXPECT_EQ(WordAt(product, 81, y), cell(1, y + 100)) << y;
      EXPECT_EQ(WordAt(product, 900, y), cell(820, y + 100)) << y;
      EXPECT_EQ(WordAt(product, 1, y), 0x29C4) << y;
      EXPECT_EQ(WordAt(product, 80, y), 0x29C4) << y;
    }
    // Every cell, and the flag nibbles that pass: all sixteen.
    int wrong = 0;
    std::set<int> nibbles;
    for (int y = 1; y <= 900; ++y) {
      for (int x = 1; x <= 900; ++x) {
        const std::uint16_t expected = x <= 80 ? std::uint16_t{0x29C4} : cell(x - 80, y + 100);
        const std::uint16_t word = WordAt(product, x, y);
        if (word != expected && wrong++ == 0) ADD_FAILURE() << "first wrong cell " << x << ", " << y;
        if (x > 80) nibbles.insert(word >> 12);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(nibbles.size(), 16u);
  }
}

}  // namespace
}  // namespace pluv
