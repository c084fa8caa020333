// Names and arguments as the tools show them in a line: never more than
// that line, never a command to the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pluv {

// `name` as a report line shows it: control characters (newlines, escape
// sequences) and bytes that are not UTF-8 as \xHH, so that a name is
// always part of one line and never commands the terminal.
std::string PrintableName(std::string_view name);

// The bytes of the UTF-8 sequence that the byte `lead` begins: 1 for ASCII,
// 2 to 4, or 0 for a byte that begins none (a continuation byte, 0xC0,
// 0xC1, 0xF5 and above).
std::size_t Utf8SequenceLength(unsigned char lead);

// The characters of a UTF-8 text (a sequence counts once), as names are measured.
std::size_t Characters(std::string_view text);

}  // namespace pluv
