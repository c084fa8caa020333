// The HDF5 helpers on Windows: CreateProcessW of this program, a named pipe
// of its own as the helper's standard input and output (overlapped on the
// import's side, so that a read can wait with a deadline), and a job object
// that bounds each helper's memory and kills every helper when the import
// is gone, however it ends. The helper ends itself when its pipe breaks,
// and a watchdog thread ends it when a file takes too long.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/windows_system.h"
#include "pluvimport/hdf5/helper_process.h"

namespace pluv {

namespace {

// Pipe buffers this large carry a product in a few steps.
constexpr DWORD kBufferSize = 1 << 20;
// The largest request handed to ReadFile and WriteFile at once.
constexpr std::size_t kMaxRequest = 1u << 30;
// The status of a helper ended by the import, and of one ended by its watchdog.
constexpr UINT kKilledStatus = 9;
constexpr UINT kWatchdogStatus = 14;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The job of all helpers of this process: its handle is never closed, so
// the system closes it when the import ends, and the helpers end with it.
HANDLE HelperJob() {
  static const HANDLE job = [] {
    HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
    if (created == nullptr) return created;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(kHelperMemory);
    ::SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return created;
  }();
  return job;
}

// The signal that ends a process on Linux where Windows ends it with the
// exception `status`, so that a helper that crashed is reported alike on
// both; 0 for a status that is no such exception.
int SignalOfException(DWORD status) {
  switch (status) {
    case STATUS_ACCESS_VIOLATION:
    case STATUS_IN_PAGE_ERROR:
    case STATUS_STACK_OVERFLOW:
    case STATUS_DATATYPE_MISALIGNMENT:
      return 11;  // SIGSEGV
    case STATUS_ILLEGAL_INSTRUCTION:
    case STATUS_PRIVILEGED_INSTRUCTION:
      return 4;  // SIGILL
    case STATUS_INTEGER_DIVIDE_BY_ZERO:
    case STATUS_INTEGER_OVERFLOW:
    case STATUS_FLOAT_DIVIDE_BY_ZERO:
    case STATUS_FLOAT_INVALID_OPERATION:
    case STATUS_FLOAT_OVERFLOW:
      return 8;  // SIGFPE
    default:
      return 0;
  }
}

// Handles are made inheritable only while one helper starts, so that no
// helper inherits the pipe of another (which would keep it open when its
// helper is gone).
std::mutex starting;

// Waits for the overlapped operation `overlapped` on `file` until `deadline`
// (none: without a limit); false when it failed or is late (*late set).
bool Complete(HANDLE file, OVERLAPPED* overlapped, DWORD* done, const std::chrono::steady_clock::time_point* deadline,
              bool* late) {
  if (::GetLastError() != ERROR_IO_PENDING) return false;
  DWORD wait_ms = INFINITE;
  if (deadline != nullptr) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    wait_ms = left.count() <= 0 ? 0 : static_cast<DWORD>(left.count());
  }
  if (::WaitForSingleObject(overlapped->hEvent, wait_ms) != WAIT_OBJECT_0) {
    ::CancelIoEx(file, overlapped);
    ::GetOverlappedResult(file, overlapped, done, TRUE);
    if (late != nullptr) *late = true;
    return false;
  }
  return ::GetOverlappedResult(file, overlapped, done, FALSE) != 0;
}

// One overlapped transfer of `size` bytes at most on the import's pipe.
bool Transfer(HANDLE pipe, bool write, char* bytes, std::size_t size, DWORD* done,
              const std::chrono::steady_clock::time_point* deadline, bool* late) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return false;
  const DWORD request = static_cast<DWORD>(std::min(size, kMaxRequest));
  const BOOL finished = write ? ::WriteFile(pipe, bytes, request, done, &overlapped)
                              : ::ReadFile(pipe, bytes, request, done, &overlapped);
  const bool ok = finished ? ::GetOverlappedResult(pipe, &overlapped, done, FALSE) != 0
                           : Complete(pipe, &overlapped, done, deadline, late);
  ::CloseHandle(overlapped.hEvent);
  return ok && *done > 0;
}

// The watchdog of a helper: ends the process when an armed limit passes.
class Watchdog {
 public:
  void Arm(std::chrono::seconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + limit;
    armed_ = true;
    if (!started_) {
      started_ = true;
      std::thread([this] { Watch(); }).detach();
    }
    changed_.notify_one();
  }
  void Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!armed_) {
        changed_.wait(lock);
      } else if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                 std::chrono::steady_clock::now() >= deadline_) {
        ::TerminateProcess(::GetCurrentProcess(), kWatchdogStatus);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool started_ = false;
};

Watchdog watchdog;

// Reads or writes exactly `size` bytes on a standard handle of the helper.
bool StandardTransfer(DWORD which, bool write, char* bytes, std::size_t size) {
  HANDLE handle = ::GetStdHandle(which);
  while (size > 0) {
    DWORD done = 0;
    const DWORD request = static_cast<DWORD>(std::min(size, kMaxRequest));
    const BOOL ok = write ? ::WriteFile(handle, bytes, request, &done, nullptr)
                          : ::ReadFile(handle, bytes, request, &done, nullptr);
    if (!ok || done == 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

}  // namespace

int StartHelper(const std::string& program, const std::string& argument, HelperProcess* helper) {
  static std::atomic<unsigned long> pipes{0};
  const std::wstring name = L"\\\\.\\pipe\\pluvimport-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++pipes);
  std::wstring command;
  std::wstring wide_program, wide_argument;
  if (!WideName(program, &wide_program) || !WideName(argument, &wide_argument)) return ENOENT;
  command = L"\"" + wide_program + L"\" " + wide_argument;

  HANDLE server = ::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBufferSize,
      kBufferSize, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return LastErrno();

  std::lock_guard<std::mutex> lock(starting);
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0,
                                nullptr);
  if (client == INVALID_HANDLE_VALUE) {
    const int err = LastErrno();
    ::CloseHandle(server);
    return err;
  }
  // Standard error stays the import's, for what the libraries may say.
  HANDLE errors = nullptr;
  const HANDLE own_errors = ::GetStdHandle(STD_ERROR_HANDLE);
  if (own_errors != nullptr && own_errors != INVALID_HANDLE_VALUE) {
    ::DuplicateHandle(::GetCurrentProcess(), own_errors, ::GetCurrentProcess(), &errors, 0, TRUE,
                      DUPLICATE_SAME_ACCESS);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = client;
  startup.hStdOutput = client;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(wide_program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                                        &process);
  const int err = started ? 0 : LastErrno();
  ::CloseHandle(client);
  if (errors != nullptr) ::CloseHandle(errors);
  if (!started) {
    ::CloseHandle(server);
    return err;
  }
  // In the job before it runs a single instruction.
  const HANDLE job = HelperJob();
  if (job != nullptr) ::AssignProcessToJobObject(job, process.hProcess);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  helper->process = reinterpret_cast<std::intptr_t>(process.hProcess);
  helper->channel = reinterpret_cast<std::intptr_t>(server);
  return 0;
}

bool SendToHelper(const HelperProcess& helper, const void* bytes, std::size_t size) {
  char* at = const_cast<char*>(static_cast<const char*>(bytes));
  while (size > 0) {
    DWORD done = 0;
    if (!Transfer(Handle(helper.channel), /*write=*/true, at, size, &done, nullptr, nullptr)) return false;
    at += done;
    size -= done;
  }
  return true;
}

bool ReceiveFromHelper(const HelperProcess& helper, void* bytes, std::size_t size,
                       std::chrono::steady_clock::time_point deadline, bool* late) {
  char* at = static_cast<char*>(bytes);
  while (size > 0) {
    DWORD done = 0;
    if (!Transfer(Handle(helper.channel), /*write=*/false, at, size, &done, &deadline, late)) return false;
    at += done;
    size -= done;
  }
  return true;
}

std::string EndHelper(HelperProcess* helper, bool kill) {
  const HANDLE process = Handle(helper->process);
  ::CloseHandle(Handle(helper->channel));
  if (kill) ::TerminateProcess(process, kKilledStatus);
  ::WaitForSingleObject(process, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process, &status);
  ::CloseHandle(process);
  *helper = HelperProcess();
  if (const int signal = SignalOfException(status)) return "Signal " + std::to_string(signal);
  return "Status " + std::to_string(status);
}

bool StartedAsHelper() { return ::GetFileType(::GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE; }

void LimitHelperMemory() {
  // The import's job object bounds the memory of each helper.
}

bool ReadRequest(void* bytes, std::size_t size) {
  return StandardTransfer(STD_INPUT_HANDLE, /*write=*/false, static_cast<char*>(bytes), size);
}

bool WriteAnswer(const void* bytes, std::size_t size) {
  return StandardTransfer(STD_OUTPUT_HANDLE, /*write=*/true,
                          const_cast<char*>(static_cast<const char*>(bytes)), size);
}

void ArmWatchdog(std::chrono::seconds limit) { watchdog.Arm(limit); }

void DisarmWatchdog() { watchdog.Disarm(); }

}  // namespace pluv
