/*
 * Checks PrintableName on pairs of a raw name and its expected line: ASCII text and valid UTF-8
 * pass unchanged, while controls, C1 codes, cut, overlong or lead-less bytes and direction marks
 * become \xHH.
 */
#include "common/printable_name.h"

#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace pluv {
namespace {

TEST(PrintableName, ControlCharactersAndForeignBytesEscaped) {
  // A rejected sequence escapes byte by byte: its lead goes alone, then each continuation byte
  // begins no sequence and is escaped too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"RW201606.tar > raa01.bin", "RW201606.tar > raa01.bin"},
      {"Grüße/Überschrift €.tar", "Grüße/Überschrift €.tar"},
      {"a\nFehler: b", "a\\x0AFehler: b"},
      {"\x1b[2J\x1b]0;title\x07x", "\\x1B[2J\\x1B]0;title\\x07x"},
      {"tab\there\r", "tab\\x09here\\x0D"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b csi", "c1 \\xC2\\x9B csi"},  // U+009B, a CSI on some terminals
      {"latin1 \xe4", "latin1 \\xE4"},
      {"cut \xe2\x82", "cut \\xE2\\x82"},
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
      {"no lead \xf5\x80\x80 \xff\x9b", "no lead \\xF5\\x80\\x80 \\xFF\\x9B"},
      {"right-to-left \xe2\x80\xae.rab", "right-to-left \\xE2\\x80\\xAE.rab"},  // U+202E
      {"d:\\lieferung\\x", "d:\\lieferung\\x"},  // backslashes of Windows paths stay
  };
  // The raw name follows a failure so that the broken case is known.
  for (const auto& [name, shown] : cases) EXPECT_EQ(PrintableName(name), shown) << name;
}

}  // namespace
}  // namespace pluv
