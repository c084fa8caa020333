#include "common/progress_line.h"

#include <gtest/gtest.h>

#include "memory_platform.h"

namespace pluv {
namespace {

using namespace std::chrono;

// A clock the test moves by hand.
struct ManualClock {
  steady_clock::time_point now{};
  steady_clock::time_point operator()() const { return now; }
};

const sys_days kDay{2016y / 6 / 1};

TEST(ProgressLine, TellsTheDayTheHoursTheProductsAndTheTimeLeft) {
  EXPECT_EQ(ProgressText(kDay, 50, 744, 48, std::nullopt), "  2016-06-01  Stunde 50 von 744, 48 Produkte");
  EXPECT_EQ(ProgressText(sys_days{999y / 12 / 31}, 1, 24, 1, seconds(75)),
            "  0999-12-31  Stunde 1 von 24, 1 Produkt, noch 1:15");
  EXPECT_EQ(ProgressText(kDay, 1, 24, 0, seconds(0)), "  2016-06-01  Stunde 1 von 24, 0 Produkte, noch 0:00");
  // Twenty-five years fit on a line of 80 characters.
  EXPECT_LE(ProgressText(kDay, 219144, 219144, 219144, seconds(99 * 3600)).size(), 79u);
}

TEST(ProgressLine, DurationText) {
  const std::pair<long long, std::string> cases[] = {
      {0, "0:00"}, {9, "0:09"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-5, "0:00"}};
  for (const auto& [span, text] : cases) EXPECT_EQ(DurationText(seconds(span)), text) << span;
}

TEST(ProgressLine, NothingWhenStandardErrorIsNoTerminal) {
  MemoryPlatform platform;
  platform.terminal = true;
  ManualClock clock;
  {
    ProgressLine line(platform, 24, std::ref(clock));
    for (int hour = 0; hour < 24; ++hour) {
      line.HourDone(kDay, true);
      clock.now += seconds(1);
    }
    line.Clear();
  }
  EXPECT_EQ(platform.errors(), "");
  EXPECT_EQ(platform.output(), "");
}

TEST(ProgressLine, RewrittenInPlaceAtMostEveryIntervalAndClearedAtTheEnd) {
  MemoryPlatform platform;
  platform.error_terminal = true;
  ManualClock clock;
  std::string expected;
  {
    ProgressLine line(platform, 48, std::ref(clock), milliseconds(200));
    line.HourDone(kDay, true);  // the first hour at once
    expected += "\r  2016-06-01  Stunde 1 von 48, 1 Produkt";
    clock.now += milliseconds(100);
    line.HourDone(kDay, false);  // too soon: the line stays
    EXPECT_EQ(platform.errors(), expected);
    clock.now += milliseconds(100);
    line.HourDone(kDay, true);
    expected += "\r  2016-06-01  Stunde 3 von 48, 2 Produkte";
    EXPECT_EQ(platform.errors(), expected);
    // Taken away for a line of standard output, and back with the next hour
    // even before the interval has passed, as it was.
    line.Clear();
    line.Clear();
    expected += "\r" + std::string(std::string("  2016-06-01  Stunde 3 von 48, 2 Produkte").size(), ' ') + "\r";
    clock.now += milliseconds(50);
    line.HourDone(kDay, true);
    expected += "\r  2016-06-01  Stunde 3 von 48, 2 Produkte";
    EXPECT_EQ(platform.errors(), expected);
    // After a second the time left: 25 hours done in 1 s, 23 to go.
    for (int hour = 5; hour <= 24; ++hour) line.HourDone(kDay, false);
    const sys_days next{2016y / 6 / 2};
    clock.now = steady_clock::time_point{} + seconds(1);
    line.HourDone(next, false);
    expected += "\r  2016-06-02  Stunde 25 von 48, 3 Produkte, noch 0:01";
    clock.now = steady_clock::time_point{} + seconds(1000);
    line.HourDone(next, false);
    expected += "\r  2016-06-02  Stunde 26 von 48, 3 Produkte, noch 14:06";
    EXPECT_EQ(platform.errors(), expected);
    // A shorter text covers with blanks what the longer one left.
    for (int hour = 27; hour <= 46; ++hour) line.HourDone(next, false);
    clock.now += milliseconds(200);
    line.HourDone(next, false);
    expected += "\r  2016-06-02  Stunde 47 von 48, 3 Produkte, noch 0:21 ";
    EXPECT_EQ(platform.errors(), expected);
  }
  // The end clears it.
  expected += "\r" + std::string(std::string("  2016-06-02  Stunde 47 von 48, 3 Produkte, noch 0:21").size(), ' ') + "\r";
  EXPECT_EQ(platform.errors(), expected);
  EXPECT_EQ(platform.output(), "");
}

}  // namespace
}  // namespace pluv
