// What pluvimport asks of the system about itself: its cores, its own
// program file, how it sets itself up. POSIX and Windows variants
// (this_process-posix.cc, this_process-win32.cc).
#pragma once

#include <string>

namespace pluv {

// Sets the process up, first thing in main(): on Linux the heap for
// products of 1.6 MB taken and given back hundreds of times a second; on
// Windows the order in which a thread's own objects are destroyed.
void PrepareProcess();

// The processor cores this process may run on (all of the machine's, unless
// it was bound to some).
int CoresOfThisProcess();

// This program's file, to be started again as the helper that reads HDF5 files.
std::string ThisProgram();

}  // namespace pluv
