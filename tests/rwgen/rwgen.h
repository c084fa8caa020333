// rwgen: makes RW products for tests, the demo and the benchmark: headers in
// the real layout, cells from a function, and the damaged variants.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rwgen {

constexpr int kGridSize = 900;
constexpr std::size_t kCellBytes = 2 * kGridSize * kGridSize;

// The reprocessed climatology's grid: 1100 rows of the same 900 columns.
// Its cell (x, y) is cell (x + 80, y - 100) of the 900 x 900 grid.
constexpr int kClimatologyRows = 1100;
constexpr std::size_t kClimatologyCellBytes = 2 * kGridSize * kClimatologyRows;

// The no-data word outside the radar coverage: reading 10, value 2500.
constexpr std::uint16_t kNoData = 0x29C4;

// The cell word of column x and row y, both from 1; row 1 is stored first.
using CellFunction = std::function<std::uint16_t(int x, int y)>;

// The header of the product with the stamp YYMMDDHHmm, as the weather
// service writes it, its final byte 3 included (134 bytes).
std::string Header(std::string_view stamp);
// A header of the same layout whose site list holds the bytes 128 to 255.
std::string HeaderWithHighBytes(std::string_view stamp);

// The header of a product of the reprocessed climatology (version 2017.002)
// with the stamp, in the layout of the weather service's, byte 3 included
// (164 bytes):
// RW DDHHmm 10000 MMYY BY1980164 VS 3 SW   2.18.3 PR E-01 INT  60 U0 GP1100x 900
// MF 00000001 VR2017.002 MS 69<boo,...,mem>, without blanks between them.
std::string ClimatologyHeader(std::string_view stamp);

// `header` (byte 3 included), then the cell words of `cell`, low byte first.
std::string Product(std::string_view header, const CellFunction& cell);
// The same on the climatology's grid: columns 1 to 900, rows 1 to 1100.
std::string ClimatologyProduct(std::string_view header, const CellFunction& cell);

// The noise of the rain fields: a well-mixed hash of three numbers.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c);

// Cell patterns.
std::uint16_t Zero(int x, int y);
// The cell value (x + 7 y) mod 4096, reading 0: every cell tells where it is.
std::uint16_t Ramp(int x, int y);
// An hour of a rain field that moves east: values in tenths of a millimetre,
// mostly reading 0, some reading 1, a little clutter (reading 100) and the
// no-data word outside the radar coverage.
CellFunction RainField(int hour);
// The same rain on the climatology's grid, whose radar coverage reaches
// further: the no-data word outside an ellipse that fills most of it.
CellFunction ClimatologyRainField(int hour);

// Damaged products.
// The first `size` bytes of `product`.
std::string Truncated(std::string_view product, std::size_t size);
// A product of `size` bytes without any byte 3: a header that never ends.
std::string WithoutHeaderEnd(std::size_t size);

// Products kept with gzip, as `gzip -6` keeps them.
// `bytes` as one gzip member (libdeflate at `level`).
std::string GzipMember(std::string_view bytes, int level = 6);
// `bytes` as gzip members one after another, the first holding `split`
// bytes and the second the rest (each member inflates on its own).
std::string GzipMembers(std::string_view bytes, std::size_t split);

// "raa01-rw_10000-" YY MM DD HH mm "-dwd---bin" for a four-digit year.
std::string ProductName(int year, int month, int day, int hour, int minute);
// "raa01-rw2017.002_10000-" YY MM DD HH mm "-dwd---bin": a climatology product.
std::string ClimatologyName(int year, int month, int day, int hour, int minute);
// The stamp YYMMDDHHmm of the same.
std::string Stamp(int year, int month, int day, int hour, int minute);

// Writes `bytes` to the file `path`, replacing it; throws on failure.
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace rwgen
