/*
 * Tests that products compressed for the tree read back as themselves, and that delivered gzip
 * streams are taken only when the tools' inflater gives exactly the product. It also tests that
 * ComparePacked classes a .gz on disk by what it inflates to. Each table test runs every case in a
 * loop and names the case when it fails.
 */
#include "pluvimport/tree/tree_gzip.h"

#include <gtest/gtest.h>

#include "delivery.h"
#include "pluvimport/tree/target_tree.h"
#include "rwgen.h"
#include "test_platform.h"

namespace pluv {
namespace {

const std::string kProduct = rwgen::Product(rwgen::Header("1606011250"), rwgen::Ramp);

TEST(TreeGzip, CompressedProductsInflateToThemselves) {
  std::string packed;
  GzipForTree(kProduct, &packed);
  // Even at the fastest level, the ramp product packs below a quarter of its size, so real
  // compression happens and not just framing.
  EXPECT_LT(packed.size(), kProduct.size() / 4);
  EXPECT_EQ(rwgen::Gunzip(packed), kProduct);
  EXPECT_TRUE(PackedIsExactly(packed, kProduct));
}

// A delivered stream is laid as it came only when the tools read it as
// exactly the product.
TEST(TreeGzip, DeliveredStreamsTakenAsTheyCame) {
  const std::string gzip = rwgen::Gzip(kProduct);
  std::string flipped = gzip;
  // The gzip trailer holds a 4-byte CRC-32 followed by a 4-byte length, so size - 6 falls inside
  // the CRC. Flipping a bit there leaves the deflate data intact but the checksum wrong.
  flipped[flipped.size() - 6] ^= 1;  // the checksum
  const std::size_t half = kProduct.size() / 2;
  const struct {
    const char* name;
    std::string packed;
    bool taken;
  } cases[] = {
      {"one member", gzip, true},
      {"two members", rwgen::Gzip(kProduct.substr(0, half)) + rwgen::Gzip(kProduct.substr(half)), true},
      {"zero padding", gzip + std::string(4096, '\0'), true},
      {"padding beyond the tools' bound", gzip + std::string(2 << 20, '\0'), false},
      {"a wrong checksum", flipped, false},
      {"another product", rwgen::Gzip(rwgen::Product(rwgen::Header("1606011250"), rwgen::Zero)), false},
      {"the product and more", rwgen::Gzip(kProduct + "x"), false},
      {"cut short", gzip.substr(0, gzip.size() - 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(PackedIsExactly(c.packed, kProduct), c.taken) << c.name;
}

TEST(TreeGzip, PackedProductsInTheTreeComparedByWhatTheyInflateTo) {
  TempDir dir;
  const std::string path = dir / "p.gz";
  const struct {
    const char* name;
    std::string bytes;
    Existing existing;
  } cases[] = {
      {"the same product", rwgen::Gzip(kProduct), Existing::kSame},
      {"in two members", rwgen::Gzip(kProduct.substr(0, 1000)) + rwgen::Gzip(kProduct.substr(1000)),
       Existing::kSame},
      {"another product", rwgen::Gzip(kProduct.substr(1)), Existing::kDifferent},
      {"longer", rwgen::Gzip(kProduct + "x"), Existing::kDifferent},
      {"damaged", rwgen::Gzip(kProduct).substr(0, 1000), Existing::kDifferent},
      {"not gzip", kProduct, Existing::kDifferent},
  };
  for (const auto& c : cases) {
    rwgen::WriteFile(path, c.bytes);
    EXPECT_EQ(ComparePacked(path, kProduct), c.existing) << c.name;
  }
  // A missing file gives kNone, not kDifferent.
  EXPECT_EQ(ComparePacked(dir / "none.gz", kProduct), Existing::kNone);
}

}  // namespace
}  // namespace pluv
