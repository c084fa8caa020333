// The small text rules of web addresses and HTTP that the fetching shares:
// names and headers compared in any case, %XX escapes, and the parts of an
// address.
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

// `address` as it may be shown: a password in it ("http://user:secret@host/")
// as "***" ("http://user:***@host/"), so that no report, log or note holds it.
std::string ShownAddress(std::string_view address);

// The server of `address`: its scheme and authority, lower case, without
// user and password ("http://host:8080"); "" for what is no address.
std::string ServerOf(std::string_view address);

// The host of `address`, lower case, without port, user and brackets.
std::string HostOf(std::string_view address);

}  // namespace pluv
