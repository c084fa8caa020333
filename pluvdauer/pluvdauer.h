// pluvdauer: heavy rain over durations of 1 to 168 hours. For each duration
// and cell, the largest sum of so many consecutive hours of a period, when
// it fell, and how often thresholds were reached; ASCII rasters.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvdauer with the command-line arguments `args` (without the program
// name): the options, the dialogue when there are none, or the usage for
// --help or a wrong call; returns the exit status.
int RunPluvdauer(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
