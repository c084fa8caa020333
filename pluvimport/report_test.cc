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

TEST(Progress, TellsOfTheFilesBeingFetched) {
  MemoryPlatform platform;
  platform.terminal = true;
  Console console(platform);
  FetchProgress fetch;
  fetch.files_done = 2;
  fetch.files = 5;
  fetch.bytes_done = 3'000'000;
  fetch.bytes_known = 10'000'000;
  Progress progress(console, true, std::chrono::hours(1));
  progress.ShowFetching(&fetch);
  progress.Update(7);
  console.Flush();
  const std::string& out = platform.output();
  EXPECT_TRUE(out.starts_with("\r  7 Produkte, ")) << out;
  EXPECT_NE(out.find(" Produkte/s; Dateien 2/5, 3,0 MB von 10,0 MB, "), std::string::npos) << out;
  EXPECT_NE(out.find(" MB/s"), std::string::npos) << out;
}

TEST(Tally, CountsWhatWasFetched) {
  Tally tally;
  tally.SetFetching();
  Outcome fetched;
  fetched.kind = Outcome::Kind::kFetched;
  fetched.origin = "http://server/RW201606.tar.gz";
  fetched.fetched_whole = true;
  fetched.fetched_bytes = 87'654'321;
  EXPECT_EQ(ReportLine(fetched), "geholt: http://server/RW201606.tar.gz (87,7 MB)");
  tally.Add(fetched);
  fetched.fetched_bytes = 45'679;
  tally.Add(fetched);
  // A file that did not come whole is neither fetched nor reported so.
  fetched.fetched_whole = false;
  EXPECT_EQ(ReportLine(fetched), "");
  tally.Add(fetched);
  EXPECT_EQ(tally.ExitStatus(), 0);
  EXPECT_EQ(tally.ProductsDone(), 0u);
  EXPECT_EQ(tally.SummaryLines().back(), "  geholt:                                      2 Dateien, 87,7 MB");
}

// The end of a named file becomes an error only when every outcome of the
// file came and none was more than passed over.
TEST(NamedSources, AFileOfNothingButOtherThingsIsAnError) {
  using Kind = Outcome::Kind;
  auto of = [](Kind kind) {
    Outcome outcome;
    outcome.kind = kind;
    return outcome;
  };
  auto end = [](std::uint64_t start, std::uint64_t own) {
    Outcome outcome;
    outcome.kind = Kind::kSourceEnd;
    outcome.source_start = start;
    outcome.source_end = own;
    return outcome;
  };
  struct Case {
    const char* name;
    std::vector<Outcome> outcomes;  // the last one is the end judged
    Kind verdict;
  };
  const Case cases[] = {
      {"only_passed_over", {of(Kind::kPassedOver), of(Kind::kPassedOver), end(0, 2)}, Kind::kError},
      {"nothing_at_all", {end(0, 0)}, Kind::kError},
      {"a_product", {of(Kind::kPassedOver), of(Kind::kWritten), end(0, 2)}, Kind::kSourceEnd},
      {"an_error", {of(Kind::kError), end(0, 1)}, Kind::kSourceEnd},
      {"a_conflict", {of(Kind::kConflict), end(0, 1)}, Kind::kSourceEnd},
      // A product of the file before: it does not count for the next.
      {"product_of_the_file_before", {of(Kind::kWritten), end(0, 1), of(Kind::kPassedOver), end(2, 3)},
       Kind::kError},
      // A file fetched is no product of it.
      {"fetched_only", {of(Kind::kPassedOver), of(Kind::kFetched), end(0, 2)}, Kind::kError},
      // Outcomes dropped when the tree failed: no verdict.
      {"outcomes_dropped", {of(Kind::kPassedOver), end(0, 4)}, Kind::kSourceEnd},
  };
  for (const Case& c : cases) {
    NamedSources named;
    Outcome last;
    for (const Outcome& outcome : c.outcomes) last = named.Judge(outcome);
    EXPECT_EQ(last.kind, c.verdict) << c.name;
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
