// pluvconv: converts single RW products of the working directory into ASCII
// rasters, asking for one product after the other until the input ends.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvconv with the command-line arguments `args` (without the program
// name): the whole dialogue, or the usage for --help or a wrong call;
// returns the exit status.
int RunPluvconv(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
