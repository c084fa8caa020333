// Text between the tools, which hold names and console text as UTF-8, and
// the wide-character API of Windows (Windows builds only).
#pragma once

#include <cstddef>
#include <string>

namespace pluv {

// The UTF-16 form of a file name. The name is taken as UTF-8, and as text of
// the ANSI code page when it is no valid UTF-8 (an answer file saved by an
// older editor). False for a name the system cannot take: an embedded NUL
// would cut it.
bool WideName(const std::string& name, std::wstring* wide);

// The UTF-8 form of `size` UTF-16 characters.
std::string Utf8(const wchar_t* text, std::size_t size);

}  // namespace pluv
