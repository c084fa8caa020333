#include <malloc.h>

#include <string>
#include <vector>

#include "pluvimport/odim_process.h"
#include "pluvimport/pluvimport.h"

int main(int argc, char** argv) {
  // Products are buffers of 1.6 MB, taken and given back hundreds of times
  // a second: kept in the heap for the next one rather than mapped and
  // unmapped each time (which costs page faults, and on virtual machines
  // more). Anything larger is mapped and given back at once, and the heaps
  // of the threads are few, so that what is kept stays small.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
  ::mallopt(M_ARENA_MAX, 2);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // pluvimport starts itself as the helper that reads HDF5 files.
  if (pluv::ServingIsAsked(args)) return pluv::ServeOdimConversions();
  return pluv::RunPluvimport(pluv::SystemPlatform(), args);
}
