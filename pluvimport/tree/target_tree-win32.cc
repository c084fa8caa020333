// The tree on Windows: a product is written under a temporary name in its
// folder through the disk's cache (write-through, then a flush), and
// renamed through its own open handle, never replacing a name. The handle
// shares no deletion, so a run that removes leftovers cannot remove a file
// that a running import still writes. A month folder is locked through a
// named mutex of the machine, named after the folder's identity.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/failure.h"
#include "common/printable_name.h"
#include "common/windows_system.h"
#include "pluvimport/sources/folder_names.h"
#include "pluvimport/sources/source_files.h"
#include "pluvimport/tree/target_tree.h"

namespace pluv {

namespace {

// The largest request handed to WriteFile at once.
constexpr std::size_t kMaxRequest = 1u << 30;

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  if (!WideName(path, &wide)) FailInTree(ENOENT, path);
  return wide;
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// Marks the open file `file` for deletion when its last handle closes.
void DeleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Gives the open file `file` the name `path`, in place of the file that
// holds it when `replace`, else only when the name is free; returns 0 or
// the Windows error.
DWORD Rename(HANDLE file, const std::wstring& path, bool replace) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t);
  std::vector<unsigned char> memory(bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(memory.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, path.data(), path.size() * sizeof(wchar_t));
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(bytes))
             ? 0
             : ::GetLastError();
}

// Writes all of `bytes` to `file` and forces them to the disk; returns 0
// or the Windows error.
DWORD WriteDurably(HANDLE file, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    DWORD written = 0;
    const DWORD request = static_cast<DWORD>(std::min(size, kMaxRequest));
    if (!::WriteFile(file, data, request, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data += written;
    size -= written;
  }
  return ::FlushFileBuffers(file) ? 0 : ::GetLastError();
}

}  // namespace

MonthLock::MonthLock(const std::string& folder) {
  // The same folder, however its path is written, gives the same name; a
  // mutex of a process that ended is given to the next waiter.
  FolderIdentity identity;
  if (!IdentifyFolder(folder, &identity)) FailInTree(ENOENT, folder);
  std::wstring name = L"Global\\pluvimport";
  for (const std::uint64_t part : {identity.volume, identity.node}) {
    name += L'-';
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(part >> shift) & 0xF];
  }
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return;  // another user's, not to be had: nothing to wait for
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
  const DWORD waited = ::WaitForSingleObject(mutex, kWaitMs);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return;
  ::CloseHandle(mutex);
  handle_ = -1;
  throw EInOutError(kFolderLocked, PrintableName(folder));
}

MonthLock::~MonthLock() {
  if (handle_ == -1) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

unsigned long TargetTree::ProcessId() { return ::GetCurrentProcessId(); }

bool TargetTree::ProcessRuns(unsigned long process) {
  HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool runs = ::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  ::CloseHandle(handle);
  return runs;
}

void TargetTree::CheckFolder(const std::string& folder, const std::string& data_path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) FailInTree(LastErrno(), data_path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) FailInTree(ENOTDIR, data_path);
}

std::vector<std::string> TargetTree::FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<FolderListing> listing = ListFolder(folder.empty() ? "." : folder);
  std::string name;
  while (listing && listing->Next(&name)) names.push_back(name);
  return names;
}

void TargetTree::RemoveIfLeftover(const std::string& path) {
  std::wstring wide;
  if (!WideName(path, &wide)) return;
  // Opened for deletion, the link itself and not what it leads to: a run
  // that still writes the file shares no deletion, so this fails and leaves
  // it. Only regular files are this program's: folders and links are left.
  Handle file(::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                FILE_ATTRIBUTE_DEVICE)) != 0) {
    return;
  }
  DeleteOnClose(file.get());
}

void TargetTree::MakeFolderIfMissing(const std::string& path) {
  if (!::CreateDirectoryW(Wide(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    FailInTree(LastErrno(), path);
  }
}

void TargetTree::SyncFolder(const std::string&) {
  // Nothing to do: each rename is flushed with its file, and the file
  // system keeps its folders in its journal.
}

// The one way of writing a new file here: under a temporary name, renamed
// into place when whole.
struct TargetTree::NewFile {};

TargetTree::WrittenFile TargetTree::WriteWhole(const std::string& folder, const std::string& path,
                                               std::string_view bytes) {
  WrittenFile written;
  written.temporary_ = TemporaryName(folder);
  // Shared for reading alone, never for deletion, while this run has it.
  HANDLE file = ::CreateFileW(Wide(written.temporary_).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) FailInTree(LastErrno(), written.temporary_);
  written.handle_ = reinterpret_cast<std::intptr_t>(file);
  if (const DWORD err = WriteDurably(file, bytes)) {
    Discard(written);
    FailInTree(ErrnoOf(err), path);
  }
  return written;
}

TargetTree::WrittenFile TargetTree::WriteHeld(const std::string& folder, const std::string& path,
                                              std::string_view bytes) {
  // Held open, sharing no deletion: handles cost nothing here.
  return WriteWhole(folder, path, bytes);
}

bool TargetTree::NameWhole(WrittenFile& file, const std::string& path) {
  HANDLE handle = reinterpret_cast<HANDLE>(file.handle_);
  const DWORD err = Rename(handle, Wide(path), /*replace=*/false);
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
  if (err != 0) FailInTree(ErrnoOf(err), path);
  // The new name to the disk with the file.
  if (!::FlushFileBuffers(handle)) FailInTree(LastErrno(), path);
  ::CloseHandle(handle);
  file.handle_ = -1;
  file.temporary_.clear();
  return true;
}

std::string TargetTree::NameToRead(const WrittenFile& file) { return file.temporary_; }

void TargetTree::Discard(WrittenFile& file) {
  if (file.handle_ == -1) return;
  HANDLE handle = reinterpret_cast<HANDLE>(file.handle_);
  DeleteOnClose(handle);
  ::CloseHandle(handle);
  file.handle_ = -1;
  file.temporary_.clear();
}

void TargetTree::WriteReplacing(const std::string& folder, const std::string& path, std::string_view bytes) {
  const std::string temporary = TemporaryName(folder);
  Handle file(::CreateFileW(Wide(temporary).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file.valid()) FailInTree(LastErrno(), temporary);
  DWORD err = WriteDurably(file.get(), bytes);
  if (err == 0) err = Rename(file.get(), Wide(path), /*replace=*/true);
  if (err != 0) {
    DeleteOnClose(file.get());
    FailInTree(ErrnoOf(err), path);
  }
  // The new name to the disk with the file.
  if (!::FlushFileBuffers(file.get())) FailInTree(LastErrno(), path);
}

}  // namespace pluv
