/*
 * Checks both parsers against tables of typed lists, each with the vector expected and the exact
 * complaint; a case is meant to fail exactly when its complaint is non-empty. The complaints are
 * compared even for lists that parse, which holds the parsers to writing `complaint` only on
 * failure.
 */
#include "pluvdauer/durations.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

TEST(Durations, ListsAndTheirComplaints) {
  struct Case {
    std::string text;
    std::vector<int> durations;  // none when empty
    std::string complaint;
  };
  // "99999999999" is refused by Number()'s length limit before any conversion, "" and "1,,2" as
  // empty items, and the seventeen valid items only by the count checked last.
  const Case cases[] = {
      {"24,1,72", {1, 24, 72}, ""},
      {" 6 , 12", {6, 12}, ""},
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,168", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 168}, ""},
      {"0", {}, "Dauerstufe \"0\" ist keine Zahl von 1 bis 168 Stunden"},
      {"169", {}, "Dauerstufe \"169\" ist keine Zahl von 1 bis 168 Stunden"},
      {"", {}, "Dauerstufe \"\" ist keine Zahl von 1 bis 168 Stunden"},
      {"1,,2", {}, "Dauerstufe \"\" ist keine Zahl von 1 bis 168 Stunden"},
      {"-1", {}, "Dauerstufe \"-1\" ist keine Zahl von 1 bis 168 Stunden"},
      {"1.5", {}, "Dauerstufe \"1.5\" ist keine Zahl von 1 bis 168 Stunden"},
      {"6h", {}, "Dauerstufe \"6h\" ist keine Zahl von 1 bis 168 Stunden"},
      {"99999999999", {}, "Dauerstufe \"99999999999\" ist keine Zahl von 1 bis 168 Stunden"},
      {"2\t", {}, "Dauerstufe \"2\\x09\" ist keine Zahl von 1 bis 168 Stunden"},
      {"6,24,6", {}, "Dauerstufe 6 doppelt"},
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", {}, "höchstens 16 Dauerstufen"},
  };
  for (const Case& c : cases) {
    std::string complaint;
    const std::optional<std::vector<int>> durations = ParseDurations(c.text, &complaint);
    // The optional alone says success or failure; the complaint is then compared even on success,
    // where it must stay empty.
    EXPECT_EQ(durations.has_value(), c.complaint.empty()) << c.text;
    if (durations) {
      EXPECT_EQ(*durations, c.durations) << c.text;
    }
    EXPECT_EQ(complaint, c.complaint) << c.text;
  }
  // DurationsText() writes the form that ParseDurations() reads: commas and no blanks.
  EXPECT_EQ(DurationsText(kDefaultDurations), "1,2,3,4,6,9,12,18,24,48,72");
}

TEST(Thresholds, PairsTheSevereWeatherWordAndTheirComplaints) {
  // All default durations, so each severe-weather threshold finds its duration and only the other
  // checks can fail.
  const std::vector<int> all(kDefaultDurations.begin(), kDefaultDurations.end());
  struct Case {
    std::string text;
    std::vector<int> durations;
    std::vector<Threshold> thresholds;
    std::string complaint;
  };
  // With durations 1,6,12,24,48 the word fails on 72:901, the first pair in sorted order without
  // its duration. "24:800;48:900" fails because everything after the first colon must be digits.
  // "unwetter" plus five pairs makes eleven, one over kMaxThresholds.
  const std::vector<Case> cases = {
      {"", all, {}, ""},
      {"  ", all, {}, ""},
      {"24:501, 6:351,6:200", all, {{6, 200}, {6, 351}, {24, 501}}, ""},
      {"unwetter", all, {{1, 251}, {6, 351}, {12, 401}, {24, 501}, {48, 601}, {72, 901}}, ""},
      {"unwetter,24:1000", all, {{1, 251}, {6, 351}, {12, 401}, {24, 501}, {24, 1000}, {48, 601}, {72, 901}}, ""},
      {"1:0,1:999999", {1}, {{1, 0}, {1, 999999}}, ""},
      {"5:100", all, {}, "Schwelle 5:100 für 5 Stunden, aber 5 ist keine der Dauerstufen 1,2,3,4,6,9,12,18,24,48,72"},
      {"unwetter", {1, 6, 12, 24, 48}, {},
       "Schwelle 72:901 für 72 Stunden, aber 72 ist keine der Dauerstufen 1,6,12,24,48"},
      {"6:351,6:351", all, {}, "Schwelle 6:351 doppelt"},
      {"6", all, {}, "Schwelle \"6\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"6:-1", all, {}, "Schwelle \"6:-1\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"6:1000000", all, {},
       "Schwelle \"6:1000000\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"0:5", all, {}, "Schwelle \"0:5\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"Unwetter", all, {{1, 251}, {6, 351}, {12, 401}, {24, 501}, {48, 601}, {72, 901}}, ""},
      {" 24 : 800 ,6: 351", all, {{6, 351}, {24, 800}}, ""},
      {"unwetterx", all, {},
       "Schwelle \"unwetterx\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"24:800;48:900", all, {},
       "Schwelle \"24:800;48:900\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"24:", all, {}, "Schwelle \"24:\" ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis 999999 in 1/10 mm)"},
      {"unwetter,24:501", all, {}, "Schwelle 24:501 doppelt"},
      {"unwetter,1:1,1:2,1:3,1:4,1:5", all, {}, "höchstens 10 Schwellen"},
  };
  for (const Case& c : cases) {
    std::string complaint;
    // `complaint` starts empty for each case, so a message left from an earlier case cannot
    // satisfy the comparison below.
    const std::optional<std::vector<Threshold>> thresholds = ParseThresholds(c.text, c.durations, &complaint);
    EXPECT_EQ(thresholds.has_value(), c.complaint.empty()) << c.text;
    if (thresholds) {
      EXPECT_EQ(*thresholds, c.thresholds) << c.text;
    }
    EXPECT_EQ(complaint, c.complaint) << c.text;
  }
}

}  // namespace
}  // namespace pluv
