// What the Windows variants of the system calls share (pluvimport's above
// all): names as UTF-16 for the wide file API (common/windows_text.h), and
// system errors as errno values, so that report lines read as on Linux
// ("Quelle nicht gefunden (No such file or directory)").
#pragma once

#include <cstddef>
#include <string>

#include "common/windows_text.h"

namespace pluv {


// The errno value of the Windows error `error` (GetLastError()).
int ErrnoOf(unsigned long error);

// ErrnoOf(GetLastError()).
int LastErrno();

}  // namespace pluv
