// The gauges of a CSV file: a header line that names the columns name, lon
// and lat (in any order, among others), then one point a line. Fields are
// separated by commas, or by semicolons when the header has one (then a
// decimal comma is read too, as spreadsheets write it); quoted after RFC
// 4180; the file in UTF-8, with or without a byte-order mark, or in
// Latin-1 (a text that is no UTF-8 is read as Latin-1).
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"
#include "pluvreihe/plane.h"

namespace pluv {

struct NamedPoint {
  std::string name;  // "" gives the point its number
  LonLat at;
};

// The points of `file` in its order. Fails with EInputError when the header
// lacks a column, a line lacks a field, or lon or lat is no number (the
// report names the line), or the file holds no point.
std::vector<NamedPoint> ReadPoints(Platform& platform, const std::string& file);

}  // namespace pluv
