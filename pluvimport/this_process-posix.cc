// This process on Linux: sched_getaffinity, /proc/self/exe, mallopt.
#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <thread>

#include "pluvimport/this_process.h"

namespace pluv {

void PrepareProcess() {
  // Products are buffers of 1.6 MB, taken and given back hundreds of times
  // a second: kept in the heap for the next one rather than mapped and
  // unmapped each time (which costs page faults, and on virtual machines
  // more). Anything larger is mapped and given back at once, and the heaps
  // of the threads are few, so that what is kept stays small.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
  ::mallopt(M_ARENA_MAX, 2);
}

int CoresOfThisProcess() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string ThisProgram() { return "/proc/self/exe"; }

}  // namespace pluv
