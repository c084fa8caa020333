/*
 * Checks the catalog against names that a folder listing may hold. The folder test joins each
 * series' folder with a year. The month test uses a table of series and names, each with the month
 * it must give or none. The hourly test checks that the four endings of one product yield its
 * stamp and a rising preference, and that other names are rejected.
 */
#include "pluvimport/fetch/catalog.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

// The year is added after the series folder and closed with "/".
TEST(Catalog, ArchiveFolders) {
  EXPECT_EQ(ArchiveYearFolder(Series::kOperational, 2005),
            "climate_environment/CDC/grids_germany/hourly/radolan/historical/bin/2005/");
  EXPECT_EQ(ArchiveYearFolder(Series::kClimatology, 2017),
            "climate_environment/CDC/grids_germany/hourly/radolan/reproc/2017_002/bin/2017/");
}

// Each case gives a series, a name and the expected month, where none means the name must be
// rejected for that series.
TEST(Catalog, MonthsOfArchiveNames) {
  struct Case {
    Series series;
    const char* name;
    std::optional<YearMonth> month;
  };
  // The table covers both spellings of operational names, each tar ending, a month of 13, a stem
  // too short, foreign endings, and each series' names tried under the other.
  const Case cases[] = {
      {Series::kOperational, "RW201606.tar.gz", YearMonth{2016, 6}},
      {Series::kOperational, "RW-200506.tar.gz", YearMonth{2005, 6}},  // as in 2005
      {Series::kOperational, "RW-201606.tar", YearMonth{2016, 6}},     // the hyphen in any year
      {Series::kOperational, "RW201612.tar.bz2", YearMonth{2016, 12}},
      {Series::kOperational, "RW201613.tar.gz", std::nullopt},
      {Series::kOperational, "RW20160.tar.gz", std::nullopt},
      {Series::kOperational, "RW201606.zip", std::nullopt},
      {Series::kOperational, "RW201606.tar.gz.md5", std::nullopt},
      {Series::kOperational, "BESCHREIBUNG_RW.pdf", std::nullopt},
      {Series::kOperational, "RW2017.002_201606.tar.gz", std::nullopt},  // the other series
      {Series::kClimatology, "RW2017.002_201606.tar.gz", YearMonth{2016, 6}},
      {Series::kClimatology, "RW2017.002_200101.tar", YearMonth{2001, 1}},
      {Series::kClimatology, "RW201606.tar.gz", std::nullopt},
      {Series::kClimatology, "RW2017.001_201606.tar.gz", std::nullopt},
  };
  // The name is streamed with a failing expectation so that a failed row is identified.
  for (const Case& c : cases) EXPECT_EQ(ArchiveMonth(c.series, c.name), c.month) << c.name;
}

TEST(Catalog, HourlyFiles) {
  const std::optional<HourlyFile> bz2 = HourlyFileOf("raa01-rw_10000-2512131150-dwd---bin.bz2");
  const std::optional<HourlyFile> gz = HourlyFileOf("raa01-rw_10000-2512131150-dwd---bin.gz");
  const std::optional<HourlyFile> plain = HourlyFileOf("raa01-rw_10000-2512131150-dwd---bin");
  const std::optional<HourlyFile> hdf5 = HourlyFileOf("raa01-rw_10000-2512131150-dwd---bin.hdf5");
  ASSERT_TRUE(bz2 && gz && plain && hdf5);
  EXPECT_EQ(bz2->stamp, "2512131150");
  EXPECT_EQ(hdf5->stamp, "2512131150");
  // Only the order of the preferences is checked, not their values: bzip2 before gzip before plain
  // before HDF5.
  EXPECT_LT(bz2->preference, gz->preference);
  EXPECT_LT(gz->preference, plain->preference);
  EXPECT_LT(plain->preference, hdf5->preference);
  // Rejected: a "latest" name, a ".zip" ending, an "asc" suffix, a stamp with month 13, a
  // climatology-style product name, an archive name and the empty name.
  for (const char* other : {"raa01-rw_10000-latest-dwd---bin.bz2", "raa01-rw_10000-2512131150-dwd---bin.zip",
                            "raa01-rw_10000-2512131150-dwd---asc", "raa01-rw_10000-2513131150-dwd---bin.bz2",
                            "raa01-rw2017.002_10000-1606011250-dwd---bin", "RW201606.tar.gz", ""}) {
    EXPECT_EQ(HourlyFileOf(other).has_value(), false) << other;
  }
}

}  // namespace
}  // namespace pluv
