// The platform layer on Windows: command line, console, files, clock and
// locale through the Win32 API. Arguments, names and console text are UTF-8
// inside the tools.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cwchar>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "platform.h"
#include "product_readers.h"
#include "windows_text.h"

namespace pluv {

const char kDirSeparator[] = "\\";
const char kSystemHelpOption[] = "/?";

bool WideName(const std::string& name, std::wstring* wide) {
  wide->clear();
  if (name.find('\0') != std::string::npos) return false;
  if (name.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  if (name.empty()) return true;
  const int size = static_cast<int>(name.size());
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int n = ::MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
  if (n == 0) {
    code_page = CP_ACP;
    flags = 0;
    n = ::MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
    if (n == 0) return false;
  }
  wide->resize(static_cast<std::size_t>(n));
  ::MultiByteToWideChar(code_page, flags, name.data(), size, wide->data(), n);
  return true;
}

std::string Utf8(const wchar_t* text, std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int wide_size = static_cast<int>(size);
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, wide_size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, wide_size, result.data(), n, nullptr, nullptr);
  return result;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return args;
}

namespace {

// The largest request handed to ReadFile and WriteFile at once.
constexpr DWORD kMaxRequest = 1u << 30;

// The failure code of a system error number (GetLastError).
IoCode CodeOfError(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
      return kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kFileExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    default:
      return SystemError(static_cast<int>(err));
  }
}

IoCode LastErrorCode() { return CodeOfError(::GetLastError()); }

// Putting a whole file in place of a name another process holds is tried
// this many times, so long apart.
constexpr int kPlaceAttempts = 50;
constexpr DWORD kPlaceWaitMilliseconds = 20;

// A name beside `wide`, in its folder, for a file being written whole; the
// process's id and a count of this run's make it its own.
std::wstring TemporaryNameBeside(const std::wstring& wide) {
  static std::atomic<unsigned> count{0};
  const std::size_t separator = wide.find_last_of(L"\\/:");
  const std::wstring folder = separator == std::wstring::npos ? L"" : wide.substr(0, separator + 1);
  return folder + L".pluv-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(count++) + L".part";
}

bool IsValidHandle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return IsValidHandle(handle) && ::GetConsoleMode(handle, &mode) != 0;
}

// Writes all of `data` to `handle`, looping over partial writes.
IoCode WriteAll(HANDLE handle, const char* data, std::size_t size) {
  if (!IsValidHandle(handle)) return SystemError(ERROR_INVALID_HANDLE);
  while (size > 0) {
    const DWORD request = static_cast<DWORD>(std::min<std::size_t>(size, kMaxRequest));
    DWORD written = 0;
    if (!::WriteFile(handle, data, request, &written, nullptr)) return LastErrorCode();
    if (written == 0) return SystemError(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return 0;
}

// Reads at most `size` bytes from `handle` with one request; the end of a
// pipe counts as the end of the data.
IoCode ReadOnce(HANDLE handle, void* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  const DWORD request = static_cast<DWORD>(std::min<std::size_t>(size, kMaxRequest));
  DWORD n = 0;
  if (!::ReadFile(handle, buffer, request, &n, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    return CodeOfError(err);
  }
  *got = n;
  return 0;
}

// A date's fields for the locale functions; the day of the week computed.
SYSTEMTIME SystemTimeOf(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / month / day};
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wDayOfWeek = static_cast<WORD>(weekday{date}.c_encoding());
  return st;
}

// `n` in decimal, with leading zeros up to `width` digits.
std::wstring Digits(int n, std::size_t width) {
  std::wstring text = std::to_wstring(n);
  while (text.size() < width) text.insert(text.begin(), L'0');
  return text;
}

// A date in the locale's short date pattern, expanded here (d, dd, M, MM,
// y, yy, yyyy and quoted text); for the years before 1601, which the
// system's date functions do not take.
std::wstring ExpandShortDate(int year, int month, int day) {
  wchar_t pattern[128];
  if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, pattern, 128) == 0) {
    wcscpy(pattern, L"dd.MM.yyyy");
  }
  std::wstring text;
  for (const wchar_t* p = pattern; *p != L'\0';) {
    const wchar_t c = *p;
    if (c == L'\'') {
      for (++p; *p != L'\0' && *p != L'\''; ++p) text.push_back(*p);
      if (*p == L'\'') ++p;
      continue;
    }
    std::size_t run = 0;
    while (p[run] == c) ++run;
    p += run;
    if (c == L'd') {
      text += Digits(day, std::min<std::size_t>(run, 2));
    } else if (c == L'M') {
      text += Digits(month, std::min<std::size_t>(run, 2));
    } else if (c == L'y') {
      text += run <= 2 ? Digits(year % 100, run) : Digits(year, 4);
    } else if (c != L'g') {
      text.append(run, c);
    }
  }
  return text;
}

class Win32Platform final : public Platform {
 public:
  Win32Platform() {
    in_ = ::GetStdHandle(STD_INPUT_HANDLE);
    out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    err_ = ::GetStdHandle(STD_ERROR_HANDLE);
    // The tools write UTF-8; the console shows it as such while they run.
    saved_code_page_ = ::GetConsoleOutputCP();
    if (saved_code_page_ != 0) ::SetConsoleOutputCP(CP_UTF8);
    // Bytes pass unchanged: the CR LF the tools write stays CR LF. Only a
    // standard handle that exists has a C descriptor to switch.
    if (IsValidHandle(in_) && _fileno(stdin) >= 0) _setmode(_fileno(stdin), _O_BINARY);
    if (IsValidHandle(out_) && _fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
    if (IsValidHandle(err_) && _fileno(stderr) >= 0) _setmode(_fileno(stderr), _O_BINARY);
    input_is_console_ = IsConsole(in_);
    terminal_ = IsConsole(out_);
    error_terminal_ = IsConsole(err_);
  }

  ~Win32Platform() override {
    // The console keeps the code page it had before the run.
    if (saved_code_page_ != 0) ::SetConsoleOutputCP(saved_code_page_);
  }

  IoCode ReadInput(char* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    // A missing standard input reads as an empty one.
    if (!IsValidHandle(in_) || size == 0) return 0;
    if (input_is_console_) return ReadConsoleText(buffer, size, got);
    return ReadOnce(in_, buffer, size, got);
  }

  IoCode WriteOutput(const char* data, std::size_t size) override {
    return WriteAll(out_, data, size);
  }

  IoCode WriteErrorOutput(const char* data, std::size_t size) override {
    return WriteAll(err_, data, size);
  }

  bool OutputIsTerminal() override { return terminal_; }
  bool ErrorIsTerminal() override { return error_terminal_; }

  bool FileExists(const std::string& name) override {
    std::wstring wide;
    if (!WideName(name, &wide) || wide.empty()) return false;
    // A directory or a device named like a product is no product.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  }

  IoCode OpenForReading(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    std::wstring wide;
    if (!WideName(name, &wide)) return kPathNotFound;
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
    *file = reinterpret_cast<FileHandle>(handle);
    return 0;
  }

  // Windows reads ahead within a file by itself and offers no hint for a
  // whole file that is not yet open.
  void WillRead(const std::string&) override {}

  IoCode CreateForWriting(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    std::wstring wide;
    if (!WideName(name, &wide)) return kPathNotFound;
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
    *file = reinterpret_cast<FileHandle>(handle);
    return 0;
  }

  IoCode CreateNewForWriting(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    std::wstring wide;
    if (!WideName(name, &wide)) return kPathNotFound;
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
    *file = reinterpret_cast<FileHandle>(handle);
    return 0;
  }

  IoCode RenameFile(const std::string& from, const std::string& to) override {
    std::wstring wide_from, wide_to;
    if (!WideName(from, &wide_from) || !WideName(to, &wide_to)) return kPathNotFound;
    // A file that another program holds open (a spreadsheet, say) is not
    // replaced: access is denied.
    if (!::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastErrorCode();
    }
    return 0;
  }

  IoCode ResultFile(const std::string& name, std::string* file) override {
    std::wstring wide;
    if (!WideName(name, &wide)) return kPathNotFound;
    *file = name;
    // A link is replaced as it stands: renaming onto it does not follow it.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
      return kAccessDenied;
    }
    return 0;
  }

  IoCode RemoveFile(const std::string& name) override {
    std::wstring wide;
    if (!WideName(name, &wide)) return kPathNotFound;
    return ::DeleteFileW(wide.c_str()) ? 0 : LastErrorCode();
  }

  IoCode ReadFile(FileHandle file, void* buffer, std::size_t size,
                  std::size_t* got) override {
    return ReadOnce(reinterpret_cast<HANDLE>(file), buffer, size, got);
  }

  IoCode WriteFile(FileHandle file, const void* data, std::size_t size) override {
    return WriteAll(reinterpret_cast<HANDLE>(file), static_cast<const char*>(data), size);
  }

  IoCode CloseFile(FileHandle file) override {
    if (!::CloseHandle(reinterpret_cast<HANDLE>(file))) return LastErrorCode();
    return 0;
  }

  int ReaderThreads() override {
    return ReaderThreadsFor(std::getenv("PLUV_THREADS"), std::thread::hardware_concurrency());
  }

  IoCode CreateWhole(const std::string& name, FileHandle* file) override {
    *file = kNoFile;
    std::wstring wide;
    if (!WideName(name, &wide)) return kPathNotFound;
    const std::wstring temporary = TemporaryNameBeside(wide);
    HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
    std::lock_guard<std::mutex> lock(whole_mutex_);
    whole_.emplace(handle, temporary);
    *file = reinterpret_cast<FileHandle>(handle);
    return 0;
  }

  IoCode PlaceWhole(FileHandle file, const std::string& name) override {
    const std::wstring temporary = TakeTemporaryName(file);
    IoCode code = ::CloseHandle(reinterpret_cast<HANDLE>(file)) ? 0 : LastErrorCode();
    std::wstring wide;
    if (code == 0 && !WideName(name, &wide)) code = kPathNotFound;
    // Another run putting a file in place of the same name holds it for a
    // moment: tried again for a while before the refusal counts.
    for (int attempt = 1; code == 0 && !::MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING);
         ++attempt) {
      const DWORD err = ::GetLastError();
      if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt == kPlaceAttempts) {
        code = CodeOfError(err);
      } else {
        ::Sleep(kPlaceWaitMilliseconds);
      }
    }
    if (code != 0) ::DeleteFileW(temporary.c_str());
    return code;
  }

  void DropWhole(FileHandle file) override {
    const std::wstring temporary = TakeTemporaryName(file);
    ::CloseHandle(reinterpret_cast<HANDLE>(file));
    ::DeleteFileW(temporary.c_str());
  }

  LocalTime Now() override {
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
  }

  std::string ShortDate(int year, int month, int day) override {
    const SYSTEMTIME st = SystemTimeOf(year, month, day);
    wchar_t text[128];
    const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text,
                                    128, nullptr);
    if (n > 0) return Utf8(text, static_cast<std::size_t>(n - 1));
    const std::wstring expanded = ExpandShortDate(year, month, day);
    return Utf8(expanded.data(), expanded.size());
  }

  std::string LongTime(int hour, int minute, int second) override {
    SYSTEMTIME st = SystemTimeOf(2000, 1, 1);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    wchar_t text[128];
    const int n = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, text, 128);
    return n > 0 ? Utf8(text, static_cast<std::size_t>(n - 1)) : std::string();
  }

 private:
  // Typed lines come from the console as UTF-16 and are passed on as UTF-8,
  // whatever the console's input code page. A line that begins with Ctrl-Z
  // ends the input, as in every Windows console program.
  IoCode ReadConsoleText(char* buffer, std::size_t size, std::size_t* got) {
    while (pending_.empty()) {
      if (input_ended_) return 0;
      wchar_t wide[4096];
      DWORD n = 0;
      DWORD carried = 0;
      if (carried_surrogate_ != 0) {
        wide[carried++] = carried_surrogate_;
        carried_surrogate_ = 0;
      }
      if (!::ReadConsoleW(in_, wide + carried, 4096 - carried, &n, nullptr)) {
        return LastErrorCode();
      }
      n += carried;
      if (n == 0) return 0;
      if (wide[0] == 0x1A) {
        input_ended_ = true;
        return 0;
      }
      // Half of a surrogate pair waits for its other half.
      if (n > 1 && IS_HIGH_SURROGATE(wide[n - 1])) carried_surrogate_ = wide[--n];
      pending_ = Utf8(wide, n);
    }
    const std::size_t n = std::min(size, pending_.size());
    pending_.copy(buffer, n);
    pending_.erase(0, n);
    *got = n;
    return 0;
  }

  // The temporary name of the whole file `file`, forgotten here.
  std::wstring TakeTemporaryName(FileHandle file) {
    std::lock_guard<std::mutex> lock(whole_mutex_);
    const auto it = whole_.find(reinterpret_cast<HANDLE>(file));
    if (it == whole_.end()) return {};
    std::wstring temporary = it->second;
    whole_.erase(it);
    return temporary;
  }

  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  HANDLE err_ = nullptr;
  UINT saved_code_page_ = 0;
  bool input_is_console_ = false;
  bool terminal_ = false;
  bool error_terminal_ = false;
  bool input_ended_ = false;
  wchar_t carried_surrogate_ = 0;
  std::string pending_;
  // Whole files being written, by handle, with their temporary names.
  std::mutex whole_mutex_;
  std::map<HANDLE, std::wstring> whole_;
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace pluv
