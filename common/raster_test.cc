/*
 * Tests RasterWriter end to end. Each test writes a 900 × 900 grid through a TestPlatform, reads
 * the file back whole, and checks the header, the order of rows, how values are written,
 * truncation, and the replacing of a longer file.
 */
#include "common/raster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_platform.h"

namespace pluv {
namespace {

// The header with kNoDataSums is 11 + 11 + 21 + 21 + 12 + 17 = 93 bytes; the tests index the body
// from there.
const std::string kHeaderSums =
    "NCOLS 900\r\nNROWS 900\r\nXLLCORNER -523,4622\r\nYLLCORNER -4658,645\r\n"
    "CELLSIZE 1\r\nNODATA_VALUE -1\r\n";

template <typename Cell>
std::string WriteRaster(const std::string& path, const std::vector<Cell>& grid,
                        std::string_view nodata = kNoDataSums) {
  TestPlatform platform;
  RasterWriter writer(platform);
  writer.OpenRaster(path, nodata);
  writer.WriteRasterCells(grid.data());
  writer.CloseRaster();
  return ReadWholeFile(path);
}

TEST(Raster, GridOfZeros) {
  TempDir dir;
  // All cells repeat the first one, so every cell after the first of each row takes the
  // copied-text path.
  const std::string raster = WriteRaster(dir / "z.asc", std::vector<std::int64_t>(kCells, 0));
  // This is 93 header bytes plus 810,000 cells of "0 " at 2 bytes each.
  ASSERT_EQ(raster.size(), 1'620'093u);
  EXPECT_EQ(raster.substr(0, 93), kHeaderSums);
  for (std::size_t i = 93; i < raster.size(); i += 2) {
    // Checking every pair of bytes also shows that no line break is written between rows.
    ASSERT_EQ(raster.substr(i, 2), "0 ") << i;
  }
}

TEST(Raster, NorthernRowFirstAndOneLineOfValues) {
  TempDir dir;
  std::vector<std::int32_t> grid(kCells, 7);
  // Cell (1, 900) opens the northern row, which is written first.
  grid[CellIndex(1, 900)] = 1;
  grid[CellIndex(900, 900)] = -17;
  grid[CellIndex(1, 899)] = 4095;
  grid[CellIndex(900, 1)] = -2500;
  // With kNoDataProduct the NODATA line has 20 bytes, so the header grows to 96.
  const std::string raster = WriteRaster(dir / "r.asc", grid, kNoDataProduct);
  const std::string header =
      "NCOLS 900\r\nNROWS 900\r\nXLLCORNER -523,4622\r\nYLLCORNER -4658,645\r\n"
      "CELLSIZE 1\r\nNODATA_VALUE -2500\r\n";
  ASSERT_EQ(raster.substr(0, 96), header);
  const std::string body = raster.substr(96);
  std::string expected = "1 ";
  for (int x = 2; x < 900; ++x) expected += "7 ";
  // The row ends with -17 at (900, 900); row 899 then begins at once with 4095, on the same line.
  expected += "-17 4095 ";
  EXPECT_EQ(body.substr(0, expected.size()), expected);
  // Row 1 is written last, so the body ends with its cell (900, 1).
  EXPECT_EQ(body.substr(body.size() - 10), "7 7 -2500 ");
  EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos);
  // 810,000 − 4 cells of "7 " give 2 bytes each, and the four others give "1 ", "-17 ", "4095 "
  // and "-2500 ", adding 2 + 4 + 5 + 6 bytes.
  EXPECT_EQ(body.size(), 2u * (kCells - 4) + 2 + 4 + 5 + 6);
}

// Runs of one value and changes between them, as dry regions, regions
// without data and the largest values give them, each value its own text.
TEST(Raster, RunsOfValuesAndTheirChanges) {
  TempDir dir;
  std::vector<std::int64_t> grid(kCells, -1);
  // Repeats of 5, 0 and INT64_MIN take the copied text. INT64_MIN's 21 bytes with its blank still
  // fit the 32-byte block. The -1 after 0 is formatted anew.
  const std::int64_t values[] = {-1, 5, 5, -1, 0, 0, 9223372036854775807, INT64_MIN, INT64_MIN, 2016061513, 7, 0};
  for (int x = 1; x <= 12; ++x) grid[CellIndex(x, 900)] = values[x - 1];
  const std::string raster = WriteRaster(dir / "v.asc", grid);
  // 100 bytes are 14 + 20 + 2 × 21 + 11 + 4 + 9, reaching three cells of the -1 fill past the 12
  // set ones.
  EXPECT_EQ(raster.substr(93, 100),
            "-1 5 5 -1 0 0 9223372036854775807 -9223372036854775808 -9223372036854775808 2016061513 7 0 -1 -1 -1 ");
}

TEST(Raster, SumsAreTruncatedToWholeNumbers) {
  TempDir dir;
  std::vector<double> grid(kCells, 0.0);
  grid[CellIndex(1, 900)] = 98280.0;
  grid[CellIndex(2, 900)] = 12.9;  // truncated toward zero
  // 4e11 lies beyond 32 bits; the cast to a 64-bit integer keeps it whole.
  grid[CellIndex(3, 900)] = 4e11;
  const std::string raster = WriteRaster(dir / "s.asc", grid);
  EXPECT_EQ(raster.substr(93, 24), "98280 12 400000000000 0 ");
}

TEST(Raster, ReplacesALongerFileAndWritesNothingBeforeTheBody) {
  TempDir dir;
  const std::string path = dir / "r.asc";
  {
    std::string old(3'000'000, 'x');
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
  }
  TestPlatform platform;
  RasterWriter writer(platform);
  writer.OpenRaster(path, kNoDataSums);
  // The header waits in the buffer for the body.
  EXPECT_EQ(ReadWholeFile(path), "");
  std::vector<std::int32_t> grid(kCells, 0);
  writer.WriteRasterCells(grid.data());
  writer.CloseRaster();
  // The size is exactly the new raster's, so no byte of the 3,000,000-byte old file remains past
  // its end.
  EXPECT_EQ(ReadWholeFile(path).size(), 1'620'093u);
}

}  // namespace
}  // namespace pluv
