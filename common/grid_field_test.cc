#include "common/grid_field.h"

#include <gtest/gtest.h>

#include <string>

#include "rwgen.h"

namespace pluv {
namespace {

// The verdict on `header` handed over in the pieces that `cuts` (ascending
// places in it) make.
GridFieldScan ScanInPieces(const std::string& header, std::initializer_list<std::size_t> cuts) {
  GridFieldScan scan;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    scan.Scan(reinterpret_cast<const std::uint8_t*>(header.data()) + from, cut - from);
    from = cut;
  }
  scan.Scan(reinterpret_cast<const std::uint8_t*>(header.data()) + from, header.size() - from);
  return scan;
}

// However a header falls into pieces, even of one byte or none, the field
// is the one of the whole header.
TEST(GridFieldScan, EveryCutGivesTheFieldOfTheWholeHeader) {
  std::string header = rwgen::ClimatologyHeader("1606011250");
  header.pop_back();  // the byte 3
  struct Case {
    std::string header;
    bool other_grid;
    std::string value;
  };
  const Case cases[] = {
      {header, true, "1100x 900"},
      {"RWGGP 900x 900<GP1100x 900>", false, " 900x 900"},
      {"RWGP 900x<", true, " 900x"},
      {"RWG<P1100x 900", false, ""},
      {"RWGP12", true, "12"},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i <= c.header.size(); ++i) {
      for (std::size_t j = i; j <= c.header.size(); ++j) {
        const GridFieldScan scan = ScanInPieces(c.header, {i, j});
        ASSERT_EQ(scan.OtherGrid(), c.other_grid) << c.header << " " << i << " " << j;
        ASSERT_EQ(scan.value(), c.value) << c.header << " " << i << " " << j;
      }
    }
  }
}

}  // namespace
}  // namespace pluv
