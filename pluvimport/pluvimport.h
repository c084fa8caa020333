// pluvimport: lays RW products as the weather service delivers them
// (archives, gzip, bzip2, the ODIM_H5 form) into the tree of the period tools.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"

namespace pluv {

// Runs pluvimport with the command-line arguments `args` (without the
// program name): the import, its dialogue, or the usage for --help or a
// wrong call; returns the exit status.
int RunPluvimport(Platform& platform, const std::vector<std::string>& args);

}  // namespace pluv
