#include <cstdlib>
#include <string>
#include <vector>

#include "pluvimport/hdf5/odim_process.h"
#include "pluvimport/pluvimport.h"
#include "pluvimport/this_process.h"

int main(int argc, char** argv) {
  pluv::PrepareProcess();
  const std::vector<std::string> args = pluv::CommandLineArguments(argc, argv);
  // pluvimport starts itself as the helper that reads HDF5 files. The helper
  // ends without the HDF5 library's clean-up at exit: a damaged file may
  // have left the library's state unsound, and the helper has nothing to
  // save.
  if (pluv::ServingIsAsked(args)) std::_Exit(pluv::ServeOdimConversions());
  return pluv::RunPluvimport(pluv::SystemPlatform(), args);
}
