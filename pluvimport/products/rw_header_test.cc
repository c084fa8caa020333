#include "pluvimport/products/rw_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pluv {
namespace {

TEST(OdimStamp, EndOfTheHour) {
  struct Case {
    const char* date;
    const char* time;
    const char* stamp;  // empty: no valid time
  };
  const Case cases[] = {
      {"20250922", "054000", "2509220540"},
      {"20000229", "235959", "0002292359"},
      {"20991231", "000000", "9912310000"},
      {"19991231", "235000", ""},
      {"21000101", "005000", ""},
      {"20250229", "005000", ""},
      {"20250431", "005000", ""},
      {"20251301", "005000", ""},
      {"20250900", "005000", ""},
      {"20250922", "240000", ""},
      {"20250922", "056000", ""},
      {"20250922", "054060", ""},
      {"20250922", "05400", ""},
      {"2025092", "054000", ""},
      {"2025-922", "054000", ""},
      {"20250922", "05 400", ""},
      {"20250922", "0540000", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OdimStamp(c.date, c.time), c.stamp) << c.date << " " << c.time;
}

// The fields of a header that the layout fixes: MS counts the site list and
// its blank, BY the whole product; byte 3 only at the end.
void ExpectLayout(const std::string& header) {
  ASSERT_GE(header.size(), 75u);  // with the site list "<>"
  EXPECT_EQ(header.find('\x03'), header.size() - 1);
  EXPECT_EQ(header.substr(0, 19), "RW220540100000925BY");
  EXPECT_EQ(std::atoi(header.substr(19, 7).c_str()), static_cast<int>(header.size() + 1620000));
  EXPECT_EQ(header.substr(26, 6), "VS 3SW");
  EXPECT_EQ(header.substr(41, 25), "PR E-01INT  60GP 900x 900");
  EXPECT_EQ(header.substr(66, 2), "MS");
  EXPECT_EQ(std::atoi(header.substr(68, 3).c_str()), static_cast<int>(header.size() - 72));
  EXPECT_EQ(header.substr(header.size() - 3), "> \x03");
}

TEST(RwHeader, SanitisedToTheLayout) {
  std::string many;
  for (int i = 0; i < 300; ++i) many += "'desite" + std::to_string(i) + "',";
  struct Case {
    const char* version;
    std::string nodes;
    const char* sw;     // the 9 characters of the version field
    const char* sites;  // the site list, or its start when it ends in "..."
  };
  const Case cases[] = {
      {"2.42.0", "'deasb','deboo'", "   2.42.0", "<asb,boo>"},
      {"2.42.0", "", "   2.42.0", "<>"},
      {"", "'DEASB', 'nlhrw',,'de', 'de-x\x03y'", "         ", "<asb,nlhrw,xy>"},
      {"2.42.0-rc1+build.7", "'deasb'", "2.42.0-rc", "<asb>"},
      {"2.4 2\x03\xff", "'deasb'", "     2.42", "<asb>"},
      {"2.42.0", many, "   2.42.0", "<site0,site1,site2,..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string header = RwHeader("2509220540", c.version, c.nodes);
    ExpectLayout(header);
    EXPECT_EQ(header.substr(32, 9), c.sw);
    const std::string sites = header.substr(71, header.size() - 73);
    const std::string_view wanted(c.sites);
    if (wanted.ends_with("...")) {
      EXPECT_EQ(sites.substr(0, wanted.size() - 3), wanted.substr(0, wanted.size() - 3));
      EXPECT_EQ(sites.back(), '>');
      EXPECT_GE(sites.size(), 990u);  // as many names as fit
    } else {
      EXPECT_EQ(sites, wanted);
    }
  }
}

}  // namespace
}  // namespace pluv
