// The sources on Windows: the wide file API; named pipes are waited for
// by looking into them, within the limit.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/windows_system.h"
#include "pluvimport/products/problem.h"
#include "pluvimport/sources/source_files.h"

namespace pluv {

namespace {

// The largest request handed to ReadFile at once.
constexpr DWORD kMaxRequest = 1u << 30;
// How often a pipe without data is looked into: soon at first, then less often.
constexpr int kFirstLookMs = 1;
constexpr int kLastLookMs = 50;

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Opens `path` to read its attributes, links followed; INVALID_HANDLE_VALUE
// when it cannot be opened.
HANDLE OpenForAttributes(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

int ExamineSource(const std::string& path, EntryKind* kind) {
  std::wstring wide;
  if (!WideName(path, &wide) || wide.empty()) return ENOENT;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A named pipe has no attributes to ask for: it is opened as a file.
    if (wide.starts_with(L"\\\\.\\pipe\\")) {
      *kind = EntryKind::kFile;
      return 0;
    }
    return LastErrno();
  }
  *kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder : EntryKind::kFile;
  return 0;
}

int ExamineEntry(const std::string& path, EntryKind* kind) {
  std::wstring wide;
  if (!WideName(path, &wide)) return ENOENT;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A name that the folder lists but the file API cannot open (it ends
    // with a dot or a blank, or held UTF-16 that is no text) is reported;
    // only a name that is gone meanwhile is passed by.
    const int err = LastErrno();
    const bool unopenable = path.ends_with('.') || path.ends_with(' ') ||
                            path.find("\xEF\xBF\xBD") != std::string::npos;
    return err == ENOENT && unopenable ? EINVAL : err;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    *kind = folder ? EntryKind::kFolder
                   : (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::kOther : EntryKind::kFile;
    return 0;
  }
  // A link or a junction: what it leads to.
  HANDLE target = OpenForAttributes(wide);
  BY_HANDLE_FILE_INFORMATION info;
  if (target == INVALID_HANDLE_VALUE) {
    *kind = EntryKind::kLinkToNothing;
  } else if (!::GetFileInformationByHandle(target, &info)) {
    *kind = EntryKind::kLinkToNothing;
  } else {
    *kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kLinkToFolder
                                                                     : EntryKind::kFile;
  }
  if (target != INVALID_HANDLE_VALUE) ::CloseHandle(target);
  return 0;
}

bool IdentifyFolder(const std::string& path, FolderIdentity* identity) {
  std::wstring wide;
  if (!WideName(path, &wide) || wide.empty()) return false;
  HANDLE folder = OpenForAttributes(wide);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(folder, &info) != 0;
  ::CloseHandle(folder);
  if (!known) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->node = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

SourceFile::~SourceFile() {
  if (handle_ != -1) ::CloseHandle(Handle(handle_));
}

int SourceFile::Open(const std::string& path) {
  std::wstring wide;
  if (!WideName(path, &wide) || wide.empty()) return ENOENT;
  // Shared with every other reader and writer: a source is never held up.
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  handle_ = reinterpret_cast<std::intptr_t>(file);
  LARGE_INTEGER size;
  regular_ = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) != 0;
  size_ = regular_ ? size.QuadPart : -1;
  return 0;
}

std::size_t SourceFile::Read(char* buffer, std::size_t size) {
  HANDLE file = Handle(handle_);
  const DWORD type = regular_ ? FILE_TYPE_DISK : ::GetFileType(file);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    // A device under a file's name (CON, a serial port): reading it could
    // wait for ever.
    throw SourceError(kNotReadable, "Gerät, keine Datei");
  }
  if (type == FILE_TYPE_PIPE) {
    // A pipe: its next bytes are waited for, a minute at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNoDataWaitMs);
    int look_ms = kFirstLookMs;
    for (;;) {
      DWORD available = 0;
      if (!::PeekNamedPipe(file, nullptr, 0, nullptr, &available, nullptr)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_BROKEN_PIPE) return 0;  // the writer is done
        throw SourceError(kNotReadable, SystemMessage(ErrnoOf(err)));
      }
      if (available > 0) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        throw SourceError(kNotReadable, "keine Daten in " + std::to_string(kNoDataWaitMs / 1000) + " s");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(look_ms));
      look_ms = std::min(2 * look_ms, kLastLookMs);
    }
  }
  DWORD got = 0;
  const DWORD request = static_cast<DWORD>(std::min<std::size_t>(size, kMaxRequest));
  if (!::ReadFile(file, buffer, request, &got, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    throw SourceError(kNotReadable, SystemMessage(ErrnoOf(err)));
  }
  return got;
}

std::string SystemMessage(int err) { return std::strerror(err); }

}  // namespace pluv
