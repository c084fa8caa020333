/*
 * Builds RW products in their binary layout for tests: a text header ending in byte 3, followed by
 * one 16-bit little-endian word per cell produced by a CellFunction. HeaderWithSites and
 * ClimatologyHeader compute the header's own length so that the BY field can give the product's
 * total size, and Product and ClimatologyProduct append cells for 900 or 1100 rows. RainField and
 * ClimatologyRainField wrap RainAt, which shapes the rain and sets flag bits from the Hash of
 * place and hour, so the same hour always yields the same cells. The remaining functions make
 * damaged or gzip-packed forms, file names and stamps.
 */
#include "rwgen.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace rwgen {

namespace {

// Site list of the regular header: 15 sites, 61 characters.
constexpr char kSites[] = "<boo,ros,emd,hnr,umd,pro,ess,asd,neu,nhb,oft,tur,isn,fbg,mem>";
// Site list of the climatology header: 17 sites, 69 characters.
constexpr char kClimatologySites[] = "<boo,ros,emd,hnr,umd,pro,ess,fld,drs,neu,nhb,oft,eis,tur,isn,fbg,mem>";

// Only the last two digits: 2016 gives "16".
std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

// RW, DDHHmm, 10000, MMYY, BY and the total length, then the fixed fields,
// then the site list; `sites` is the site text behind "MS".
std::string HeaderWithSites(std::string_view stamp, std::string_view sites) {
  if (stamp.size() != 10) throw std::invalid_argument("stamp must be YYMMDDHHmm");
  const std::string yy(stamp.substr(0, 2)), mm(stamp.substr(2, 2)), rest(stamp.substr(4, 6));
  // The trailing blank belongs to the site text and is counted by MS: the 61 characters of kSites
  // plus the blank give "MS 62".
  std::string ms = std::string(sites) + " ";
  char ms_field[8];
  std::snprintf(ms_field, sizeof ms_field, "MS%3zu", ms.size());
  std::string tail = "VS 3SW   2.13.1PR E-01INT  60GP 900x 900" + std::string(ms_field) + ms;
  // The header length is part of the header: RW(2) DDHHmm(6) 10000(5) MMYY(4) BY(2) length(7).
  const std::size_t header_size = 2 + 6 + 5 + 4 + 2 + 7 + tail.size() + 1;
  char by[16];
  // BY counts header and cells together, right-aligned in seven places: 134 + 1620000 gives
  // "1620134".
  std::snprintf(by, sizeof by, "%7zu", header_size + kCellBytes);
  // The stamp YYMMDDHHmm is reordered into DDHHmm, then MM and YY, as the layout wants.
  return "RW" + rest + "10000" + mm + yy + "BY" + by + tail + "\x03";
}

// The cell words of `cell` over `rows` rows of 900 columns, row 1 first.
std::string Cells(std::string_view header, const CellFunction& cell, int rows) {
  std::string bytes(header);
  // Reserves the final size exactly, two bytes per cell.
  bytes.reserve(header.size() + 2 * std::size_t{kGridSize} * rows);
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= kGridSize; ++x) {
      std::uint16_t word = cell(x, y);
      bytes.push_back(static_cast<char>(word & 0xFF));
      bytes.push_back(static_cast<char>(word >> 8));
    }
  }
  return bytes;
}

// The rain of `hour` at (x, y) of the 900 x 900 grid, which may lie beyond
// it; `noise` is the hash of the place and hour.
std::uint16_t RainAt(int x, int y, int hour, std::uint32_t noise) {
  // One place-hour in a thousand gets a clutter word, 0x4000 with a value below 200, instead of
  // rain.
  if (noise % 1000 == 0) return static_cast<std::uint16_t>(0x4000 | (noise >> 10) % 200);  // clutter
  // A broad band of light rain drifting east, and three showers that cross
  // it, growing and fading: mostly dry cells, a few above 15 mm.
  const double t = hour % 72;
  auto blob = [&](double cx, double cy, double peak, double width) {
    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return peak * std::exp(-r2 / (2 * width * width));
  };
  double rain = blob(60 + 11 * t, 420 + 60 * std::sin(t / 9), 30, 110) - 6;
  rain += blob(150 + 9 * t, 300 + 3 * t, 380 * std::sin(3.14159 * (t + 5) / 40), 11);
  rain += blob(100 + 8 * t, 520 - 2 * t, 300, 8);
  rain += blob(250 + 6 * t, 450, 220 * (0.6 + 0.4 * std::cos(t / 5)), 14);
  rain *= 0.7 + 0.6 * ((noise >> 8) % 1000) / 1000.0;
  std::uint16_t value = static_cast<std::uint16_t>(rain < 1 ? 0 : std::lround(rain));
  // The cap keeps the value within the low 12 bits, so the flag ORed in below never overlaps it.
  if (value > 4095) value = 4095;
  const bool reading_one = (noise >> 20) % 20 == 0;  // bit 13 set
  return static_cast<std::uint16_t>(value | (reading_one ? 0x1000 : 0));
}

}  // namespace

std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // Each input is mixed with its own constant and the three are combined, then xorshift and
  // multiply steps spread high bits into low ones.
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

std::string Header(std::string_view stamp) { return HeaderWithSites(stamp, kSites); }

std::string HeaderWithHighBytes(std::string_view stamp) {
  std::string sites = "<";
  // All 128 bytes from 128 to 255 in order; with brackets and the blank, MS counts 131.
  for (int b = 128; b <= 255; ++b) sites.push_back(static_cast<char>(b));
  sites += ">";
  return HeaderWithSites(stamp, sites);
}

std::string ClimatologyHeader(std::string_view stamp) {
  if (stamp.size() != 10) throw std::invalid_argument("stamp must be YYMMDDHHmm");
  const std::string yy(stamp.substr(0, 2)), mm(stamp.substr(2, 2)), rest(stamp.substr(4, 6));
  char ms_field[8];
  // Unlike HeaderWithSites, no blank follows the site text, so MS counts its 69 characters.
  std::snprintf(ms_field, sizeof ms_field, "MS%3zu", sizeof kClimatologySites - 1);
  const std::string tail = "VS 3SW   2.18.3PR E-01INT  60U0GP1100x 900MF 00000001VR2017.002" +
                           std::string(ms_field) + kClimatologySites;
  // RW(2) DDHHmm(6) 10000(5) MMYY(4) BY(2) length(7), the rest, byte 3.
  const std::size_t header_size = 2 + 6 + 5 + 4 + 2 + 7 + tail.size() + 1;
  char by[16];
  std::snprintf(by, sizeof by, "%7zu", header_size + kClimatologyCellBytes);
  return "RW" + rest + "10000" + mm + yy + "BY" + by + tail + "\x03";
}

std::string Product(std::string_view header, const CellFunction& cell) {
  return Cells(header, cell, kGridSize);
}

std::string ClimatologyProduct(std::string_view header, const CellFunction& cell) {
  return Cells(header, cell, kClimatologyRows);
}

std::uint16_t Zero(int, int) { return 0; }

std::uint16_t Ramp(int x, int y) { return static_cast<std::uint16_t>((x + 7 * y) % 4096); }

CellFunction RainField(int hour) {
  return [hour](int x, int y) -> std::uint16_t {
    const double dx = x - 450.5, dy = y - 450.5;
    // Cells outside a disc of radius 430 around the grid's centre are no-data.
    if (dx * dx + dy * dy > 430.0 * 430.0) return kNoData;
    return RainAt(x, y, hour,
                  Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                       static_cast<std::uint32_t>(hour)));
  };
}

CellFunction ClimatologyRainField(int hour) {
  return [hour](int x, int y) -> std::uint16_t {
    const double dx = (x - 450.5) / 440.0, dy = (y - 550.5) / 540.0;
    // The coverage is an ellipse with semi-axes of 440 columns and 540 rows, centred at (450.5,
    // 550.5).
    if (dx * dx + dy * dy > 1.0) return kNoData;
    // The same rain at the same place: in the frame of the 900 x 900 grid.
    const int x900 = x + 80, y900 = y - 100;
    return RainAt(x900, y900, hour,
                  Hash(static_cast<std::uint32_t>(x900), static_cast<std::uint32_t>(y900),
                       static_cast<std::uint32_t>(hour)));
  };
}

std::string Truncated(std::string_view product, std::size_t size) {
  // substr clamps, so a size past the end returns the whole product.
  return std::string(product.substr(0, size));
}

std::string GzipMember(std::string_view bytes, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) throw std::runtime_error("libdeflate_alloc_compressor");
  // The bound makes the buffer big enough for any input; libdeflate returns 0 on failure, which
  // the resize turns into an empty string.
  std::string packed(libdeflate_gzip_compress_bound(compressor, bytes.size()), '\0');
  packed.resize(libdeflate_gzip_compress(compressor, bytes.data(), bytes.size(), packed.data(),
                                         packed.size()));
  // Freed before the check, so a failed compression does not leak the compressor.
  libdeflate_free_compressor(compressor);
  if (packed.empty()) throw std::runtime_error("libdeflate_gzip_compress");
  return packed;
}

std::string GzipMembers(std::string_view bytes, std::size_t split) {
  // Clamping keeps substr in range; a split at 0 or at the end yields one empty member.
  split = std::min(split, bytes.size());
  return GzipMember(bytes.substr(0, split)) + GzipMember(bytes.substr(split));
}

std::string WithoutHeaderEnd(std::size_t size) {
  std::string bytes = Header("1606010050");
  bytes.pop_back();  // the byte 3
  while (bytes.size() < size) bytes.push_back(static_cast<char>('A' + bytes.size() % 26));
  bytes.resize(size);
  return bytes;
}

std::string Stamp(int year, int month, int day, int hour, int minute) {
  return TwoDigits(year) + TwoDigits(month) + TwoDigits(day) + TwoDigits(hour) +
         TwoDigits(minute);
}

std::string ProductName(int year, int month, int day, int hour, int minute) {
  return "raa01-rw_10000-" + Stamp(year, month, day, hour, minute) + "-dwd---bin";
}

std::string ClimatologyName(int year, int month, int day, int hour, int minute) {
  return "raa01-rw2017.002_10000-" + Stamp(year, month, day, hour, minute) + "-dwd---bin";
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so failures in opening, writing or the final flush all throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace rwgen
