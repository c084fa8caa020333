// What the raw values of an HDF5 RW product become in the cell words of
// the binary product: tenths of a millimetre with flag reading 0, and the
// no-data word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pluv {

// /dataset1/data1/what: amount = offset + gain * raw in millimetres;
// `nodata` marks cells without data, `undetect` cells without rain.
struct Scaling {
  double gain = 1, offset = 0, nodata = 0, undetect = 0;
};

// The no-data word of the binary products: flag reading 10, value 2500.
constexpr std::uint16_t kNoDataWord = 0x29C4;

// The cell word of `raw`: kNoDataWord for nodata, 0 for undetect, else
// round((offset + gain * raw) * 10) with flag reading 0 (no flag is ever
// set: the HDF5 form has nothing for bits 13 and 16), cut to 4095 with
// `*clipped` set. A negative amount gives 0: rain is never below zero, so
// such a value is taken as none. An amount that is no number (a NaN raw
// value or scaling) gives the no-data word.
std::uint16_t CellWordOf(double raw, const Scaling& scaling, bool* clipped);

// A table from 16-bit codes to cell words, 65,536 entries; kClippedMark
// added to an entry marks a value cut to 4095.
using WordTable = std::vector<std::uint32_t>;
constexpr std::uint32_t kClippedMark = 0x10000;

// The table of raw 16-bit values: entry r is the word of r.
void BuildRawTable(const Scaling& scaling, WordTable* table);

// For data of other types, read as doubles: each raw value is first turned
// into its code, the cell word itself or kClippedCode (no cell word is
// 0xFFFF), and the codes go through CodeTable().
constexpr std::uint16_t kClippedCode = 0xFFFF;
std::uint16_t CodeOf(double raw, const Scaling& scaling);
const WordTable& CodeTable();

// Writes the 900 x 900 cell words, low byte first, to `out`: cell k takes
// table[codes[source[k]]], or kNoDataWord where source[k] is negative.
// Returns the count of cells whose value was cut to 4095.
std::size_t GatherCells(const std::uint16_t* codes, const std::int32_t* source, const WordTable& table,
                        std::uint8_t* out);

}  // namespace pluv
