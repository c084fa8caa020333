// What the Windows variants of pluvimport share: names as UTF-16 for the
// wide file API, and system errors as errno values, so that report lines
// read as on Linux ("Quelle nicht gefunden (No such file or directory)").
#pragma once

#include <cstddef>
#include <string>

namespace pluv {

// The UTF-16 form of the name `name` (UTF-8, or text of the ANSI code page
// when it is no valid UTF-8); false for a name the system cannot take.
bool WidePath(const std::string& name, std::wstring* wide);

// The UTF-8 form of `size` UTF-16 characters.
std::string Utf8(const wchar_t* text, std::size_t size);

// The errno value of the Windows error `error` (GetLastError()).
int ErrnoOf(unsigned long error);

// ErrnoOf(GetLastError()).
int LastErrno();

}  // namespace pluv
