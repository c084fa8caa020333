// pluvcount: for five thresholds, in how many hours of a period each cell
// reached each threshold; five ASCII rasters of counts.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvcount with the command-line arguments `args` (without the program
// name): the whole dialogue, or the usage for --help or a wrong call;
// returns the exit status.
int RunPluvcount(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
