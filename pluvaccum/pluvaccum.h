// pluvaccum: the precipitation of every hour of a period of days, added up
// cell by cell into one ASCII raster of sums.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvaccum with the command-line arguments `args` (without the program
// name): the whole dialogue, or the usage for --help or a wrong call;
// returns the exit status.
int RunPluvaccum(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
