// Reading gauges from CSV: the forms spreadsheets and scripts write, and
// the lines that hold no point.
#include "pluvreihe/points.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "memory_platform.h"

namespace pluv {
namespace {

// Each call stores the text as pegel.csv in a fresh in-memory platform, so every failure message
// starts with "pegel.csv: ".
std::vector<NamedPoint> Read(const std::string& text) {
  MemoryPlatform platform;
  platform.AddFile("pegel.csv", text);
  return ReadPoints(platform, "pegel.csv");
}

TEST(ReadPoints, TheFormsOfCsv) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Every case writes the same two points, so one set of checks below covers all forms.
  const Case cases[] = {
      {"commas", "name,lon,lat\nGießen,8.6821,50.5841\n\"Bad Vilbel, Nidda\",8.74,50.18\n"},
      {"cr_lf_and_a_byte_order_mark",
       "\xEF\xBB\xBFname,lon,lat\r\nGießen,8.6821,50.5841\r\n\"Bad Vilbel, Nidda\",8.74,50.18\r\n"},
      {"semicolons_with_decimal_commas", "name;lon;lat\nGießen;8,6821;50,5841\nBad Vilbel, Nidda;8,74;50.18\n"},
      {"other_columns_in_another_order",
       "ID,LAT,Lon,Name,Hoehe\n1,50.5841,8.6821,Gießen,160\n2,50.18,8.74,\"Bad Vilbel, Nidda\",110\n"},
      {"latin_1_from_a_spreadsheet", "name;lon;lat\r\nGie\xDF" "en;8,6821;50,5841\r\nBad Vilbel, Nidda;8,74;50,18\r\n"},
      {"blanks_around_numbers_and_empty_lines",
       "name, lon , lat\n\nGießen, 8.6821 ,50.5841\n\n\"Bad Vilbel, Nidda\",8.74,  50.18\n\n"},
      {"no_line_end_at_the_end", "name,lon,lat\nGießen,8.6821,50.5841\n\"Bad Vilbel, Nidda\",8.74,50.18"},
  };
  // Each check carries the case name, so a failure names the form that broke.
  for (const Case& c : cases) {
    const std::vector<NamedPoint> points = Read(c.text);
    ASSERT_EQ(points.size(), 2u) << c.name;
    EXPECT_EQ(points[0].name, "Gießen") << c.name;
    EXPECT_EQ(points[0].at, (LonLat{8.6821, 50.5841})) << c.name;
    EXPECT_EQ(points[1].name, "Bad Vilbel, Nidda") << c.name;
    EXPECT_EQ(points[1].at, (LonLat{8.74, 50.18})) << c.name;
  }
  // Quotes within a quoted name, a line end in it.
  const std::vector<NamedPoint> quoted = Read("name,lon,lat\n\"Pegel \"\"Nord\"\"\nalt\",8,50\n,9,51\n");
  ASSERT_EQ(quoted.size(), 2u);
  EXPECT_EQ(quoted[0].name, "Pegel \"Nord\"\nalt");
  // A line that starts with the separator gives an empty name, which is kept rather than refused.
  EXPECT_EQ(quoted[1].name, "");
}

TEST(ReadPoints, FailuresNameTheLine) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"", "pegel.csv: leer"},
      {"station,x,y\nA,8,50\n", "pegel.csv: Kopfzeile ohne Spalte name (name,lon,lat)"},
      {"name,lon\nA,8\n", "pegel.csv: Kopfzeile ohne Spalte lat (name,lon,lat)"},
      {"name,lon,lat\n", "pegel.csv: enthält keinen Punkt"},
      {"name,lon,lat\nA,8,50\nB,9\n", "pegel.csv: Zeile 3: zu wenige Felder"},
      {"name,lon,lat\nA,8,50\n\"B\nb\",8,5O\n", "pegel.csv: Zeile 3: lat ist keine Zahl: \"5O\""},
      {"name,lon,lat\nA,\"8,5\",50\n", "pegel.csv: Zeile 2: lon ist keine Zahl: \"8,5\""},
      {"name,lon,lat\nA,nan,50\n", "pegel.csv: Zeile 2: lon ist keine Zahl: \"nan\""},
      {"name,lon,lat\nA,8,\x1b[2J\n", "pegel.csv: Zeile 2: lat ist keine Zahl: \"\\x1B[2J\""},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      // This is reached only when Read did not throw; the loop then goes on to the next case.
      ADD_FAILURE() << c.text;
    } catch (const EInputError& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace pluv
