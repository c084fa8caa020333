// pluvscan: every cell and hour of a period in which a window of the grid
// reached a threshold, as a list of lines "x y stamp value".
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvscan with the command-line arguments `args` (without the program
// name): the whole dialogue, or the usage for --help or a wrong call;
// returns the exit status.
int RunPluvscan(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
