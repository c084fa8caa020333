/*
 * Checks the product tree's helpers against tables of inputs and the results they must give. The
 * cases name each edge that the parsing keeps: stamps of the wrong length or with letters, the two
 * prefixes, and names made on Windows. They also cover separators that differ by system, data
 * paths ending in a year and a month, and stamps of impossible times.
 */
#include "common/product_tree.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/platform.h"

namespace pluv {
namespace {

TEST(ProductTree, StampsOfNames) {
  // Each name gives a stamp only when ten digits follow a known prefix and then "-", "." or the
  // end: "latest", eleven digits, six digits and the prefix "rw2017.001" all give "".
  const std::pair<const char*, const char*> cases[] = {
      {"raa01-rw_10000-1606011250-dwd---bin", "1606011250"},
      {"RW201606/raa01-rw_10000-1606011250-dwd---bin.gz", "1606011250"},
      {"raa01-rw_10000-2509220540-dwd---bin.hdf5", "2509220540"},
      {"raa01-rw_10000-latest-dwd---bin.hdf5", ""},
      {"raa01-rw_10000-16060112501-dwd---bin", ""},
      {"raa01-rw_10000-160601", ""},
      {"raa01-rw_10000-1606011250", "1606011250"},
      {"RW-201606.tar", ""},
      // The climatology's names.
      {"2017/RW2017.002_201712/raa01-rw2017.002_10000-1712310850-dwd---bin", "1712310850"},
      {"raa01-rw2017.002_10000-1712310850-dwd---bin.gz", "1712310850"},
      {"raa01-rw2017.002_10000-1712310850-dwd---bin.bz2", "1712310850"},
      {"raa01-rw2017.002_10000-17123108501-dwd---bin", ""},
      {"raa01-rw2017.001_10000-1712310850-dwd---bin", ""},
      {"RW2017.002_201712.tar.gz", ""},
      // Member names made on Windows: "\\" separates on every system.
      {"RW201606\\raa01-rw_10000-1606011250-dwd---bin.gz", "1606011250"},
      {"C:\\RW\\raa01-rw_10000-1606011250-dwd---bin", "1606011250"},
  };
  for (const auto& [name, stamp] : cases) EXPECT_EQ(NameStamp(name), stamp) << name;
  // NamedLikeProduct looks only at the prefix, so a name with "latest" counts though it holds no
  // stamp.
  EXPECT_TRUE(NamedLikeProduct("in/raa01-rw_10000-latest-dwd---bin.hdf5"));
  EXPECT_TRUE(NamedLikeProduct("in/raa01-rw2017.002_10000-latest"));
  // Only the last component is judged: a folder that begins like a product does not make its files
  // products.
  EXPECT_FALSE(NamedLikeProduct("raa01-rw_10000-x/readme.txt"));
  EXPECT_FALSE(NamedLikeProduct("RW2017.002_201712.tar.gz"));
}

// The data path's folder, which holds the year folders: up to the last "/"
// (on Windows "\\" as well).
TEST(ProductTree, FolderOfTheDataPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/archive/rw/", "/archive/rw/"}, {"rw/", "rw/"}, {"archive/rw", "archive/"},
      {"rw", ""},                       {"", ""},       {"/", "/"},
  };
  for (const auto& [data_path, folder] : cases) EXPECT_EQ(DataPathFolder(data_path), folder) << data_path;
  EXPECT_TRUE(IsSeparator('/'));
  // The backslash separates only where kDirSeparator is one, so "d:\\rw\\neu" gives "" elsewhere.
  EXPECT_EQ(IsSeparator('\\'), kDirSeparator[0] == '\\');
  EXPECT_EQ(DataPathFolder("d:\\rw\\neu"), kDirSeparator[0] == '\\' ? "d:\\rw\\" : "");
  EXPECT_TRUE(EndsWithSeparator("rw/"));
  EXPECT_FALSE(EndsWithSeparator("rw"));
  EXPECT_FALSE(EndsWithSeparator(""));
  EXPECT_EQ(EndsWithSeparator("d:\\rw\\"), kDirSeparator[0] == '\\');
}

// A data path that ends with a year and a month folder, and the one meant.
TEST(ProductTree, DataPathAboveYearAndMonth) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/archiv/rw/2016/06/", "/archiv/rw/"},
      {"2016/06/", ""},
      {"tree//2016//06//", "tree//"},
      {"/archiv/rw/2016/13/", std::nullopt},
      {"/archiv/rw/16/06/", std::nullopt},
      {"/archiv/rw/2016/6/", std::nullopt},
      {"/archiv/rw/", std::nullopt},
      {"/archiv/rw/2016/06", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [data_path, meant] : cases) EXPECT_EQ(DataPathAboveYearAndMonth(data_path), meant) << data_path;
}

TEST(ProductTree, PlaceOfAnHour) {
  EXPECT_EQ(ProductFolder("/archive/rw/", "0912312345"), "/archive/rw/2009/12/");
  // Nothing is put between the data path and the year, so "rw" becomes "rw2025".
  EXPECT_EQ(ProductFolder("rw", "2509220540"), "rw2025/09/");  // joined as typed
  EXPECT_EQ(ProductFileName("2509220540"), "raa01-rw_10000-2509220540-dwd---bin");
  EXPECT_EQ(MonthFolder("rw/", "2016", "06"), std::string("rw/2016") + kDirSeparator + "06" + kDirSeparator);
  // The pattern is compared only by its length, as the separator differs by system.
  EXPECT_EQ(ProductPathPattern().size(), std::string("2016/06/raa01-rw_10000-1606011250-dwd---bin").size());
  // The year's last two digits from the year 1000 on, fewer before.
  EXPECT_EQ(StampYear("2016"), "16");
  EXPECT_EQ(StampYear("1000"), "00");
  EXPECT_EQ(StampYear("999"), "9");
  EXPECT_EQ(StampYear("99"), "");
  EXPECT_EQ(StampMinute("2509220540"), 40);
  EXPECT_EQ(StampHour("2509220540"), "25092205");
  EXPECT_TRUE(IsReadMinute(50));
  EXPECT_TRUE(IsReadMinute(45));
  EXPECT_FALSE(IsReadMinute(40));
  EXPECT_EQ(kReadMinutes[0], "50");  // minute 50 first, else 45
  // Each read minute turns into the other.
  EXPECT_EQ(OtherReadMinuteStamp("2509220550"), "2509220545");
  EXPECT_EQ(OtherReadMinuteStamp("2509220545"), "2509220550");
}

TEST(ProductTree, RealTimes) {
  // 2016 is a leap year, so February 29 is a real day.
  EXPECT_TRUE(ValidStamp("1602292350"));   // a leap day
  EXPECT_FALSE(ValidStamp("1702292350"));  // none in 2017
  EXPECT_FALSE(ValidStamp("1606012450"));
  EXPECT_FALSE(ValidStamp("1606011260"));
  EXPECT_FALSE(ValidStamp("160601125"));
  EXPECT_FALSE(ValidStamp("16060112x0"));
}

}  // namespace
}  // namespace pluv
