// Fields after RFC 4180, and the file that appears only when complete.
#include "pluvreihe/csv_file.h"

#include <gtest/gtest.h>

#include "memory_platform.h"

namespace pluv {
namespace {

// Only a comma, a quote, CR or LF forces quotes; non-ASCII letters and brackets pass unchanged,
// and an empty field stays empty rather than becoming two quotes.
TEST(CsvField, QuotedWhereItMustBe) {
  EXPECT_EQ(CsvField("Gießen"), "Gießen");
  EXPECT_EQ(CsvField("Nidda (Oberlauf) 3"), "Nidda (Oberlauf) 3");
  EXPECT_EQ(CsvField("Bad Vilbel, Nidda"), "\"Bad Vilbel, Nidda\"");
  EXPECT_EQ(CsvField("Pegel \"Nord\""), "\"Pegel \"\"Nord\"\"\"");
  EXPECT_EQ(CsvField("zwei\r\nZeilen"), "\"zwei\r\nZeilen\"");
  EXPECT_EQ(CsvField(""), "");
}

TEST(CsvFile, RecordsOfFields) {
  MemoryPlatform platform;
  CsvFile file(platform);
  file.Create("reihe.csv");
  file.Field("zeit");
  file.Field("a,b");
  file.Field("Gießen");
  file.EndRecord();
  file.Field("2016-06-01");
  file.Field("");
  file.Field("0.25");
  file.EndRecord();
  file.Commit();
  // The file is read only after Commit gives it its name. The empty field shows as two adjacent
  // commas, and every record, the last one too, ends in CR LF.
  EXPECT_EQ(*platform.File("reihe.csv"), "zeit,\"a,b\",Gießen\r\n2016-06-01,,0.25\r\n");
}

}  // namespace
}  // namespace pluv
