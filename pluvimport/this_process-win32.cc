// This process on Windows: the affinity mask, the module's file name.
#include <windows.h>

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "common/windows_system.h"
#include "pluvimport/this_process.h"

namespace pluv {

void PrepareProcess() {
  // MinGW's runtime keeps thread_local objects in memory of its own, which
  // one key of a thread frees when the thread ends, and runs their
  // destructors from another key; the keys run in the order they were
  // made, and the memory's is made at the first such object, before the
  // destructors' one: the destructors would run on freed memory (the
  // workers' buffers crashed at the end of their threads). One destructor
  // registered here, before any such object, makes the destructors' key
  // first. (The heap of the system serves products well as it is.)
  __cxxabiv1::__cxa_thread_atexit([](void*) {}, nullptr, nullptr);
  // No dialog waits for a user: not for a drive without its medium, and not
  // for a crash of an HDF5 helper (the helpers inherit this), which the
  // import reports as it would on Linux.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

int CoresOfThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<std::uint64_t>(process));
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::string ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "pluvimport.exe";
    if (n < path.size()) return Utf8(path.data(), n);
    path.resize(path.size() * 2);
  }
}

}  // namespace pluv
