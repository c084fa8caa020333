// Reading a mask: rasters as GDAL and the tools write them, the cells
// of each area in product order, and rasters that lie elsewhere.
#include "pluvreihe/mask.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/rw_product.h"
#include "memory_platform.h"

namespace pluv {
namespace {

// A raster of `header` whose cell (column x, row y from the south, both
// from 1) holds value(x, y), the northern row first.
template <typename Value>
std::string Raster(const std::string& header, Value value, const char* line_end = "\n") {
  std::string text = header;
  for (int y = kGridSize; y >= 1; --y) {
    for (int x = 1; x <= kGridSize; ++x) text += value(x, y) + (x < kGridSize ? " " : line_end);
  }
  return text;
}

// Three areas: 7 in the south-western corner cell, 3 in a block, 12 in the
// northern row's last cell; the rest 0 or NODATA.
std::string Numbered(int x, int y, const std::string& seven, const std::string& nodata) {
  if (x == 1 && y == 1) return seven;
  if (x >= 100 && x < 103 && y >= 200 && y < 202) return "3";
  if (x == 900 && y == 900) return "12";
  return (x + y) % 2 ? "0" : nodata;
}

const std::string kGdalHeader =
    "ncols        900\nnrows        900\nxllcorner    -523.462200000000\nyllcorner    -4658.645000000000\n"
    "cellsize     1.000000000000\nNODATA_value  -9999\n";

std::vector<MaskArea> Read(const std::string& text) {
  MemoryPlatform platform;
  platform.AddFile("maske.asc", text);
  return ReadMask(platform, "maske.asc");
}

TEST(ReadMask, AreasInProductOrder) {
  const std::string forms[] = {
      // As gdal_rasterize writes it.
      Raster(kGdalHeader, [](int x, int y) { return Numbered(x, y, "7", "-9999"); }),
      // As the tools write rasters: a decimal comma, CR LF, one line of values.
      Raster("NCOLS 900\r\nNROWS 900\r\nXLLCORNER -523,4622\r\nYLLCORNER -4658,645\r\nCELLSIZE 1\r\n"
             "NODATA_VALUE -1\r\n",
             [](int x, int y) { return Numbered(x, y, "7", "-1"); }, " "),
      // The centre of the corner cell given, values as decimals.
      Raster("NCOLS 900\nNROWS 900\nXLLCENTER -522.9622\nYLLCENTER -4658.145\nCELLSIZE 1.0\n",
             [](int x, int y) { return Numbered(x, y, "7.0", "0"); }),
  };
  for (const std::string& text : forms) {
    const std::vector<MaskArea> areas = Read(text);
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].number, 3);
    EXPECT_EQ(areas[0].cells, (std::vector<std::int32_t>{CellIndex(100, 200), CellIndex(101, 200),
                                                          CellIndex(102, 200), CellIndex(100, 201),
                                                          CellIndex(101, 201), CellIndex(102, 201)}));
    EXPECT_EQ(areas[1].number, 7);
    EXPECT_EQ(areas[1].cells, std::vector<std::int32_t>{0});
    EXPECT_EQ(areas[2].number, 12);
    EXPECT_EQ(areas[2].cells, std::vector<std::int32_t>{kCells - 1});
  }
}

TEST(ReadMask, RastersElsewhereOrOfOtherValues) {
  const auto plain = [](int x, int y) { return Numbered(x, y, "7", "0"); };
  std::string header = kGdalHeader;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = kGdalHeader;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {Raster(replaced("ncols        900", "ncols 1000"), plain), "maske.asc: hat 1000 x 900 Zellen statt 900 x 900"},
      {Raster(replaced("-523.462200000000", "-523.5"), plain),
       "maske.asc: hat die Ecke -523.5, -4658.645 statt -523.4622, -4658.645 (km)"},
      {Raster(replaced("-4658.645000000000", "-4658645"), plain),
       "maske.asc: hat die Ecke -523.4622, -4658645 statt -523.4622, -4658.645 (km)"},
      {Raster(replaced("1.000000000000", "1000"), plain), "maske.asc: hat Zellen von 1000 statt 1 km"},
      {Raster(replaced("cellsize     1.000000000000\n", "dx 1\ndy 1\n"), plain),
       "maske.asc: unbekannte Angabe im Kopf: dx"},
      {"ncols 900\n", "maske.asc: kein ESRI-ASCII-Raster (NCOLS, NROWS, XLLCORNER, YLLCORNER und CELLSIZE fehlen)"},
      {Raster(kGdalHeader, [](int x, int y) { return x == 5 && y == 900 ? std::string("2.5") : std::string("0"); }),
       "maske.asc: Wert 5 ist keine ganze Zahl: \"2.5\""},
      {Raster(kGdalHeader, [](int x, int y) { return x == 2 && y == 899 ? std::string("x") : std::string("0"); }),
       "maske.asc: Wert 902 ist keine Zahl: \"x\""},
      {Raster(kGdalHeader, [](int, int) { return std::string("0"); }),
       "maske.asc: enthält kein Gebiet (nur 0 und NODATA)"},
      {Raster(kGdalHeader, plain) + "5\n", "maske.asc: hat mehr als 810000 Werte"},
      {Raster(kGdalHeader, plain).substr(0, kGdalHeader.size() + 2 * 1000), "maske.asc: hat 1000 Werte statt 810000"},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      ADD_FAILURE() << c.message;
    } catch (const EInputError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace pluv
