// Folder listings on Windows: FindFirstFileExW and FindNextFileW, names
// passed on as UTF-8.
#include <windows.h>

#include <cerrno>

#include "common/windows_system.h"
#include "pluvimport/sources/folder_names.h"

namespace pluv {

namespace {

class WindowsListing : public FolderListing {
 public:
  // `find` has found `first` already, or nothing (an empty drive).
  WindowsListing(HANDLE find, const WIN32_FIND_DATAW& first) : find_(find), data_(first) {}
  ~WindowsListing() override {
    if (find_ != INVALID_HANDLE_VALUE) ::FindClose(find_);
  }
  bool Next(std::string* name) override {
    while (find_ != INVALID_HANDLE_VALUE) {
      if (!pending_ && !::FindNextFileW(find_, &data_)) {
        if (::GetLastError() != ERROR_NO_MORE_FILES) error_ = LastErrno();
        return false;
      }
      pending_ = false;
      const std::wstring_view found = data_.cFileName;
      if (found == L"." || found == L"..") continue;
      *name = Utf8(found.data(), found.size());
      return true;
    }
    return false;
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  bool pending_ = true;  // data_ holds an entry not handed out yet
};

}  // namespace

std::unique_ptr<FolderListing> ListFolder(const std::string& path) {
  std::wstring pattern;
  if (!WideName(path, &pattern)) {
    errno = ENOENT;
    return nullptr;
  }
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW first;
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // A folder without entries, not even "." (the root of a drive).
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::make_unique<WindowsListing>(find, first);
    errno = LastErrno();
    return nullptr;
  }
  return std::make_unique<WindowsListing>(find, first);
}

}  // namespace pluv
