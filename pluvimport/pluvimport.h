// pluvimport: lays RW products as the weather service delivers them
// (archives, gzip, bzip2, the ODIM_H5 form) into the tree of the period tools.
// Here the program, the importer and its workers, fetching from web servers,
// and the report; the parts
// below them in folders: sources/ (reading files, folders, pipes, tar, gzip
// and bzip2), hdf5/ (the ODIM_H5 conversion), products/ (the checks of RW
// products and the climatology's crop), tree/ (laying products into the tree),
// fetch/ (HTTP transfers and the weather service's open-data server).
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
