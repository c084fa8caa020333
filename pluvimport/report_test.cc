#include "pluvimport/report.h"

#include <gtest/gtest.h>

#include "memory_platform.h"

namespace pluv {
namespace {

TEST(Progress, OneLineRewrittenInPlaceOnATerminalOnly) {
  for (const bool terminal : {true, false}) {
    MemoryPlatform platform;
    platform.terminal = terminal;
    Console console(platform);
    Progress progress(console, terminal, std::chrono::hours(1));
    progress.Update(3);
    progress.Update(4);  // too soon after the last: not shown
    progress.Clear();
    console.WriteLine("Fehler: x: kein RW-Produkt");
    progress.Update(5);  // shown again at once after a report line
    progress.Clear();
    console.Flush();
    const std::string& out = platform.output();
    if (!terminal) {
      EXPECT_EQ(out, "Fehler: x: kein RW-Produkt\r\n");
      continue;
    }
    EXPECT_TRUE(out.starts_with("\r  3 Produkte, ")) << out;
    EXPECT_EQ(out.find("\r  4 Produkte"), std::string::npos) << out;
    EXPECT_NE(out.find(" Produkte/s\x1b[K\r\x1b[KFehler: x: kein RW-Produkt\r\n\r  5 Produkte, "),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("\r\x1b[K")) << out;
  }
}

TEST(ReportLine, NameWithANewlineIsOneLine) {
  Outcome outcome;
  outcome.kind = Outcome::Kind::kError;
  outcome.origin = MemberOrigin("a.tar", "x\nFehler: y: kein RW-Produkt");
  outcome.problem = {"kein RW-Produkt", ""};
  EXPECT_EQ(ReportLine(outcome), "Fehler: a.tar > x\\x0AFehler: y: kein RW-Produkt: kein RW-Produkt");
  // A long member name is cut before a character, not inside one.
  EXPECT_EQ(MemberOrigin("a", "ü" + std::string(600, 'x')), "a > ü" + std::string(254, 'x') + "…");
  EXPECT_TRUE(MemberOrigin("a", "x" + std::string(254, 'x') + "üü").ends_with("x…"));
}

}  // namespace
}  // namespace pluv
