#include "common/projection.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/failure.h"
#include "e2e.h"
#include "rwgen.h"
#include "test_platform.h"

namespace pluv {
namespace {

// The report of writing the projection file of `raster`; "" when all went well.
std::string Write(const std::string& raster) {
  TestPlatform platform;
  try {
    WriteProjectionFile(platform, raster);
  } catch (const Exception& e) {
    return FailureReportLine(e);
  }
  return "";
}

TEST(Projection, ReplacesAnOlderFileWithTheOneLine) {
  TempDir dir;
  // A threshold text with its minus sign stays in the name.
  const std::string prj = dir / "Haeufigkeit_20160601_20160602_-7.prj";
  rwgen::WriteFile(prj, std::string(5000, 'x'));
  EXPECT_EQ(Write(dir / "Haeufigkeit_20160601_20160602_-7.asc"), "");
  EXPECT_EQ(ReadWholeFile(prj), kProjectionFile);
}

TEST(Projection, FailuresNameTheProjectionFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Summe.prj");
  ASSERT_EQ(::symlink("/dev/full", (dir / "full.prj").c_str()), 0);
  struct Case {
    std::string raster, report;
  };
  const Case cases[] = {
      {dir / "none/Summe.asc", "EInOutError: Ungültiger Dateiname - " + (dir / "none/Summe.prj")},
      {dir / "Summe.asc", "EInOutError: Dateizugriff verweigert"},
      {dir / "full.asc", "EInOutError: Zu wenig Speicherplatz"},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.raster), c.report + "\r\n") << c.raster;
}

}  // namespace
}  // namespace pluv
