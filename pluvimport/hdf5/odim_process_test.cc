/*
 * Checks that OdimProcess gives the same outcomes as an OdimConverter in this process, and that a
 * helper which crashes, exits, hangs or answers short costs one file. The second test replaces the
 * helper with shell scripts, so the import side runs without the HDF5 library.
 */
#include "pluvimport/hdf5/odim_process.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "odim_gen.h"
#include "rwgen.h"
#include "test_platform.h"

namespace pluv {
namespace {

// The end time (HH5000) and the cells both change with the hour, so a product handed to the wrong
// caller would not match.
std::string Hour(int hour) {
  rwgen::OdimContent odim;
  char time[16];
  std::snprintf(time, sizeof time, "%02d5000", hour);
  odim.endtime = time;
  odim.cells = [hour](int col, int row) { return static_cast<std::uint16_t>((col + row + hour) % 500); };
  return rwgen::OdimFile(odim);
}

// A helper program made of a shell script.
std::string Script(const TempDir& dir, const std::string& body) {
  const std::string path = dir / "helper";
  rwgen::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(OdimProcess, HelpersConvertAsThisProcessDoes) {
  // Three threads share two helpers, so at times one of them waits in Take.
  OdimProcess helpers(std::string(PLUV_BIN_DIR) + "/pluvimport", 2);
  OdimConverter here;
  std::vector<std::string> files;
  std::vector<OdimOutcome> expected;
  for (int hour = 0; hour < 9; ++hour) {
    files.push_back(Hour(hour));
    expected.push_back(here.Convert(files.back()));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int hour = t; hour < 9; hour += 3) {
        const OdimOutcome there = helpers.Convert(files[hour]);
        EXPECT_EQ(there.kind, OdimOutcome::Kind::kConverted) << there.reason << " " << there.detail;
        EXPECT_EQ(there.stamp, expected[hour].stamp);
        EXPECT_TRUE(there.product == expected[hour].product) << hour;
        EXPECT_EQ(there.clipped, expected[hour].clipped);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The first 5000 bytes of a file come back as kDamaged, and that helper is then killed.
  const OdimOutcome cut = helpers.Convert(files[0].substr(0, 5000));
  EXPECT_EQ(cut.kind, OdimOutcome::Kind::kDamaged);
  EXPECT_EQ(cut.reason, kOdimUnreadable);
}

TEST(OdimProcess, AHelperThatFailsCostsOneFile) {
  const struct {
    const char* body;
    int seconds;  // the time limit
    const char* detail;
  } cases[] = {
      {"kill -SEGV $$", 60, "die HDF5-Bibliothek brach ab, Signal 11"},
      {"exit 3", 60, "die HDF5-Bibliothek brach ab, Status 3"},
      {"exec sleep 30", 1, "keine Antwort der HDF5-Bibliothek in 1 s"},
      {"head -c 8 > /dev/null; printf 'x'", 60, "die HDF5-Bibliothek brach ab, Status 0"},
  };
  // In the last case the script reads the 8-byte size, writes one byte and exits, so the 16-byte
  // header never arrives.
  const std::string file = Hour(0);
  for (const auto& c : cases) {
    TempDir dir;
    // The one-second limit makes the sleeping script late long before its 30 s are over.
    OdimProcess helpers(Script(dir, c.body), 1, std::chrono::seconds(c.seconds));
    // With only one helper allowed, the second file reaches a helper only if the failed helper's
    // slot was freed.
    for (int i = 0; i < 2; ++i) {  // and the next file gets a new helper
      const OdimOutcome outcome = helpers.Convert(file);
      EXPECT_EQ(outcome.kind, OdimOutcome::Kind::kDamaged) << c.body;
      EXPECT_EQ(outcome.reason, kOdimUnreadable) << c.body;
      EXPECT_EQ(outcome.detail, c.detail) << c.body;
    }
  }
}

}  // namespace
}  // namespace pluv
