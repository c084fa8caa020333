// A result file that appears only when complete, and leaves nothing of its
// own when the run ends before.
#include "common/replacing_file.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "memory_platform.h"

namespace pluv {
namespace {

TEST(ReplacingFile, AppearsWhenComplete) {
  MemoryPlatform platform;
  platform.AddFile("reihe.csv", "the series of an earlier run");
  platform.AddFile("reihe.csv.~1.tmp", "a run that was stopped");
  {
    ReplacingFile file(platform, 16);
    file.Create("reihe.csv");
    file.out().Append("zeit\r\n2016-06-01\r\n");
    // Written under a name of its own, beside the others.
    EXPECT_EQ(file.temporary_name(), "reihe.csv.~2.tmp");
    EXPECT_EQ(*platform.File("reihe.csv"), "the series of an earlier run");
    file.Commit();
  }
  EXPECT_EQ(*platform.File("reihe.csv"), "zeit\r\n2016-06-01\r\n");
  EXPECT_EQ(platform.File("reihe.csv.~2.tmp"), nullptr);
  EXPECT_EQ(*platform.File("reihe.csv.~1.tmp"), "a run that was stopped");

  // A run that ends before Commit() leaves the target as it was, and no file of its own.
  {
    ReplacingFile file(platform, 16);
    file.Create("reihe.csv");
    file.out().Append("zeit\r\n2016-06-01\r\n");
  }
  EXPECT_EQ(*platform.File("reihe.csv"), "zeit\r\n2016-06-01\r\n");
  EXPECT_EQ(platform.File("reihe.csv.~2.tmp"), nullptr);
  EXPECT_EQ(platform.OpenFileCount(), 0);

  // A folder that is not there: the name typed is reported.
  ReplacingFile file(platform, 16);
  try {
    file.Create("fehlt/reihe.csv");
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.message(), "Ungültiger Dateiname - fehlt/reihe.csv");
  }
}

}  // namespace
}  // namespace pluv
