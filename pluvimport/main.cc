#include <string>
#include <vector>

#include "pluvimport/odim_process.h"
#include "pluvimport/pluvimport.h"
#include "pluvimport/this_process.h"

int main(int argc, char** argv) {
  pluv::PrepareProcess();
  const std::vector<std::string> args = pluv::CommandLineArguments(argc, argv);
  // pluvimport starts itself as the helper that reads HDF5 files.
  if (pluv::ServingIsAsked(args)) return pluv::ServeOdimConversions();
  return pluv::RunPluvimport(pluv::SystemPlatform(), args);
}
