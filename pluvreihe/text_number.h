// Numbers in the text of input files: a decimal point, or a decimal comma
// where the file's form allows one.
#pragma once

#include <optional>
#include <string_view>

namespace pluv {

// The finite number that all of `text` writes ("8.25", "-1e3"; with
// `comma_too` also "8,25"); none for anything else.
std::optional<double> ParseDecimal(std::string_view text, bool comma_too);

}  // namespace pluv
