// The small text rules of web addresses and HTTP that the fetching shares:
// names and headers compared in any case, and %XX escapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pluv {

// `c` in lower case (ASCII letters only).
char LowerAscii(char c);

// True when `text` begins with `prefix` (lower case) in any case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Where `what` (lower case) stands in `text` from `from` on, in any case;
// npos when nowhere.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0);

// `text` with every byte but ASCII letters, digits and those of
// `also_plain` written as %XX (upper-case hex digits).
std::string PercentEncoded(std::string_view text, std::string_view also_plain);

}  // namespace pluv
