#include <string>
#include <vector>

#include "pluvimport/odim_process.h"
#include "pluvimport/pluvimport.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // pluvimport starts itself as the helper that reads HDF5 files.
  if (args.size() == 1 && args[0] == pluv::OdimProcess::kServeArgument) {
    return pluv::ServeOdimConversions();
  }
  return pluv::RunPluvimport(pluv::SystemPlatform(), args);
}
