// The HDF5 helper processes as the system runs them: starting one with a
// two-way channel to it, sending and receiving over the channel, ending it;
// and the helper's own side. POSIX and Windows variants
// (helper_process-posix.cc, helper_process-win32.cc).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pluv {

// A running helper and the import's end of the channel to it.
struct HelperProcess {
  std::intptr_t process = -1;  // a process id, or a Windows handle
  std::intptr_t channel = -1;  // a socket, or a named pipe
};

// The import's side.
// Starts `program` with the one argument `argument`, its standard input and
// output the channel; no helper outlives the import. Returns 0 or errno.
int StartHelper(const std::string& program, const std::string& argument, HelperProcess* helper);
// Writes all of `bytes` to the helper; false when it is gone.
bool SendToHelper(const HelperProcess& helper, const void* bytes, std::size_t size);
// Reads exactly `size` bytes from the helper; false at the end of the
// channel, on an error or when `deadline` passes (then *late is set).
bool ReceiveFromHelper(const HelperProcess& helper, void* bytes, std::size_t size,
                       std::chrono::steady_clock::time_point deadline, bool* late);
// Closes the channel, kills the helper when `kill` says so, and waits for
// it to end; returns how it ended ("Signal 11", "Status 3").
std::string EndHelper(HelperProcess* helper, bool kill);

// What a helper may take of memory: a damaged size makes the library ask
// for absurd amounts, which then fail instead of taking the machine's memory.
inline constexpr std::uint64_t kHelperMemory = std::uint64_t{1} << 30;

// The helper's side.
// True when standard input is the channel of an import (a socket, a pipe).
bool StartedAsHelper();
// Bounds this helper's memory to kHelperMemory (on Windows the import's job
// object does it for every helper).
void LimitHelperMemory();
// Reads exactly `size` bytes of standard input; false at its end.
bool ReadRequest(void* bytes, std::size_t size);
// Writes all of `bytes` to standard output; false when the import is gone.
bool WriteAnswer(const void* bytes, std::size_t size);
// Ends this helper unless DisarmWatchdog() comes within `limit`: a file the
// library loops on ends it, also when the import no longer waits.
void ArmWatchdog(std::chrono::seconds limit);
void DisarmWatchdog();

}  // namespace pluv
