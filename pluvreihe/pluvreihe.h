// pluvreihe: the rain of areas and points as time series, hour by hour,
// day by day or month by month, as one CSV file: areal means over the
// polygons of a GeoJSON file or the areas of a mask, values at points.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvreihe with the command-line arguments `args` (without the
// program name): the series, or the usage for --help or a wrong call;
// returns the exit status.
int RunPluvreihe(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
