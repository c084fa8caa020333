// Names and arguments as the tools show them in a line: never more than
// that line, never a command to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace pluv {

// `name` as a report line shows it: control characters (newlines, escape
// sequences) and bytes that are not UTF-8 as \xHH, so that a name is
// always part of one line and never commands the terminal.
std::string PrintableName(std::string_view name);

}  // namespace pluv
