#include "pluvdauer/period_windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "cells.h"
#include "rwgen.h"
#include "windows_model.h"

namespace pluv {
namespace {

// The hours of a period as the walk hands them: with a product of the cell
// words word(h, x, y), or without product.
struct Hours {
  int count = 0;
  std::set<int> missing;
  std::function<std::uint16_t(int h, int x, int y)> word;
};

// What the model has for cell (x, y).
CellWindows Model(const Hours& hours, int x, int y, int D, const std::vector<std::int32_t>& thresholds) {
  return WindowsOfCell(
      hours.count, [&](int h) { return hours.missing.count(h) == 0; }, [&](int h) { return hours.word(h, x, y); }, D,
      thresholds);
}

// The cell bytes of hour h's product.
std::vector<std::uint8_t> Product(const Hours& hours, int h) {
  return CellBytes([&](int k) { return hours.word(h, k % kGridSize + 1, k / kGridSize + 1); });
}

// Runs the windows over `hours`, batches of at most `batch` hours in an
// arena of `arena` bytes (0: as the memory allows), each product handed
// over in runs of `run` cells; `products` holds them, if given.
std::unique_ptr<PeriodWindows> RunWindows(const Hours& hours, const std::vector<int>& durations,
                                          const std::vector<Threshold>& thresholds, int batch, int run,
                                          const std::vector<std::vector<std::uint8_t>>* products = nullptr,
                                          std::size_t arena = 0) {
  auto windows = std::make_unique<PeriodWindows>(durations, thresholds, batch, arena);
  for (int h = 0; h < hours.count; ++h) {
    if (!hours.missing.count(h)) {
      const auto bytes = products != nullptr ? (*products)[h] : Product(hours, h);
      windows->BeginProduct();
      InRuns(bytes, run, [&](const RwCells& cells) { windows->AddCells(cells); });
    }
    windows->EndHour();
  }
  windows->Finish();
  return windows;
}

// What the program has for cell (x, y), duration index d.
CellWindows Result(const DurationWindows& results, int d, const std::vector<Threshold>& thresholds, int D, int x,
                  int y) {
  std::vector<std::int32_t> maxima(kCells), events(kCells);
  std::vector<std::int64_t> ends(kCells);
  results.Maxima(d, maxima.data());
  results.EndHours(d, ends.data());
  CellWindows result{maxima[CellIndex(x, y)], ends[CellIndex(x, y)], {}};
  for (std::size_t t = 0; t < thresholds.size(); ++t) {
    if (thresholds[t].D != D) continue;
    results.Events(static_cast<int>(t), events.data());
    result.events.push_back(events[CellIndex(x, y)]);
  }
  return result;
}

// Hours of rain in one hour of four, one cell in 89 of reading 1 (which
// counts), one in 97 flagged as clutter; and tiles of their own: one that
// has no data ever, one of heavy rain (sums beyond 16 bits), one with a
// third of its cells unusable in every hour.
std::uint16_t Mixed(int h, int x, int y) {
  const std::uint32_t n = rwgen::Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                      static_cast<std::uint32_t>(h));
  if (x > 870 && y > 870) return rwgen::kNoData;
  if (x > 60 && x <= 90 && y <= 30) return static_cast<std::uint16_t>(h >= 5 && h < 20 ? 4095 : n % 50);
  if (x > 450 && x <= 480 && y > 450 && y <= 480 && (x + y + h) % 3 == 0) return static_cast<std::uint16_t>(0x2000 | n % 4096);
  const auto value = static_cast<std::uint16_t>(n % 4 == 0 ? n / 4 % 300 : 0);
  if (n % 97 == 0) return static_cast<std::uint16_t>(0x8000 | value);
  if (n % 89 == 0) return static_cast<std::uint16_t>(0x1000 | value);
  return value;
}

// The cells the model checks: whole tiles of each kind, and cells spread
// over the grid.
std::vector<std::pair<int, int>> CheckedCells() {
  std::vector<std::pair<int, int>> cells;
  for (const auto& [x0, y0] : {std::pair{1, 1}, {61, 1}, {451, 451}, {871, 871}, {121, 31}}) {
    for (int y = y0; y < y0 + kTileSide; ++y) {
      for (int x = x0; x < x0 + kTileSide; ++x) cells.emplace_back(x, y);
    }
  }
  for (std::uint32_t i = 0; i < 600; ++i) {
    const std::uint32_t n = rwgen::Hash(i, 7, 11);
    cells.emplace_back(n % kGridSize + 1, n / kGridSize % kGridSize + 1);
  }
  return cells;
}

void ExpectModel(const Hours& hours, const std::vector<int>& durations, const std::vector<Threshold>& thresholds,
                 int batch, int run, const std::vector<std::vector<std::uint8_t>>* products = nullptr,
                 std::size_t arena = 0) {
  const std::unique_ptr<PeriodWindows> windows = RunWindows(hours, durations, thresholds, batch, run, products, arena);
  const std::vector<std::pair<int, int>> cells = CheckedCells();
  for (std::size_t d = 0; d < durations.size(); ++d) {
    const int D = durations[d];
    std::vector<std::int32_t> Ts;
    for (const Threshold& t : thresholds) {
      if (t.D == D) Ts.push_back(t.T);
    }
    std::vector<std::int32_t> maxima(kCells), events(kCells);
    std::vector<std::int64_t> ends(kCells);
    windows->results().Maxima(static_cast<int>(d), maxima.data());
    windows->results().EndHours(static_cast<int>(d), ends.data());
    std::vector<std::vector<std::int32_t>> counts;
    for (std::size_t t = 0; t < thresholds.size(); ++t) {
      if (thresholds[t].D != D) continue;
      windows->results().Events(static_cast<int>(t), events.data());
      counts.push_back(events);
    }
    for (const auto& [x, y] : cells) {
      CellWindows found{maxima[CellIndex(x, y)], ends[CellIndex(x, y)], {}};
      for (const auto& c : counts) found.events.push_back(c[CellIndex(x, y)]);
      ASSERT_EQ(found, Model(hours, x, y, D, Ts)) << "D " << D << " cell " << x << "," << y << " batch " << batch;
    }
  }
}

TEST(PeriodWindows, AgreeWithTheModelWhateverTheBatches) {
  const Hours hours{48, {3, 17, 40, 41}, Mixed};
  std::vector<std::vector<std::uint8_t>> products;
  for (int h = 0; h < hours.count; ++h) products.push_back(Product(hours, h));
  const std::vector<int> durations = {1, 2, 3, 6, 24, 30};
  const std::vector<Threshold> thresholds = {{1, 150}, {2, 0}, {3, 300}, {6, 400}, {24, 800}, {24, 2000}, {30, 30000}};
  for (const int batch : {1, 5, DurationWindows::kMaxBatchHours}) {
    ExpectModel(hours, durations, thresholds, batch, 32'768, &products);
  }
  // Runs that cut rows of tiles anywhere; an arena that holds few hours of
  // these, in which batches end early.
  ExpectModel(hours, durations, thresholds, 7, 1'000, &products);
  ExpectModel(hours, durations, thresholds, DurationWindows::kMaxBatchHours, 32'768, &products,
              PeriodWindows::MinArenaBytes(durations) + 3 * HourRing::kMostBytesOfAnHour / 2);
}

// Days of rain and days without, in an arena that holds few wet hours:
// batches end early when it fills, and its room is used again round its
// end while the batch before is taken.
TEST(PeriodWindows, AnArenaThatFillsAndTurnsRound) {
  const Hours hours{150, {70}, [](int h, int x, int y) -> std::uint16_t {
                      if ((h / 10) % 3 == 0) return static_cast<std::uint16_t>(x % 7 == 0 ? 0x2000 : 0);
                      return Mixed(h, x, y);
                    }};
  std::vector<std::vector<std::uint8_t>> products;
  for (int h = 0; h < hours.count; ++h) products.push_back(Product(hours, h));
  const std::vector<int> durations = {1, 2, 5};
  for (const std::size_t extra : {0u, 3u, 11u}) {
    ExpectModel(hours, durations, {{2, 100}, {5, 600}}, DurationWindows::kMaxBatchHours, 65'536, &products,
                PeriodWindows::MinArenaBytes(durations) + extra * HourRing::kMostBytesOfAnHour / 2);
  }
}

TEST(PeriodWindows, AWeekLongDurationBesideAnHour) {
  const Hours hours{176, {0, 100}, Mixed};
  ExpectModel(hours, {1, 168}, {{168, 5000}, {1, 200}}, DurationWindows::kMaxBatchHours, 32'768);
}

// The same product in every cell, hour by hour (-1: no product).
Hours Uniform(const std::vector<int>& words) {
  std::set<int> missing;
  for (std::size_t h = 0; h < words.size(); ++h) {
    if (words[h] < 0) missing.insert(static_cast<int>(h));
  }
  return {static_cast<int>(words.size()), missing,
          [words](int h, int, int) { return static_cast<std::uint16_t>(std::max(words[h], 0)); }};
}

TEST(PeriodWindows, CasesOfWindowsAndEvents) {
  constexpr int kNone = -1;
  struct Case {
    std::string what;
    std::vector<int> words;
    int D;
    std::int32_t T;
    CellWindows expected;
  };
  const Case cases[] = {
      {"the first window touches the period's start", {50, 40, 0, 0, 30}, 2, 40, {90, 1, {1}}},
      {"a tie: the earlier window", {30, 0, 0, 30, 0}, 1, 30, {30, 0, {2}}},
      {"a sum equal to the threshold reaches it", {20, 20, 0}, 2, 40, {40, 1, {1}}},
      {"twice above with a gap: two events", {60, 60, 0, 0, 0, 0, 60, 60, 0}, 3, 100, {120, 2, {2}}},
      {"once, longer than D: one event", {50, 50, 50, 50, 0, 0}, 3, 120, {150, 2, {1}}},
      {"a long storm: an event each D hours", {50, 50, 50, 50, 50, 50, 50}, 3, 150, {150, 2, {2}}},
      {"an hour without product is no window, not a dry one", {100, kNone, 100, 100}, 2, 0, {200, 3, {1}}},
      {"a flagged hour is no window", {100, 0x2000 | 5, 100, 100}, 2, 0, {200, 3, {1}}},
      {"reading 1 counts", {0x1000 | 40, 0x1000 | 40}, 2, 80, {80, 1, {1}}},
      {"no window at all", {10, kNone, 10}, 2, 0, {-1, -1, {-1}}},
      {"dry hours: 0 from the first window", {0, 0, 0}, 1, 0, {0, 0, {3}}},
      {"D = 1 counts the hours that reach T", {5, 9, 3, 9, 10, 0}, 1, 9, {10, 4, {3}}},
  };
  for (const Case& c : cases) {
    const Hours hours = Uniform(c.words);
    const std::vector<Threshold> thresholds = {{c.D, c.T}};
    const std::unique_ptr<PeriodWindows> windows = RunWindows(hours, {c.D}, thresholds, 2, 65'536);
    for (const auto& [x, y] : {std::pair{1, 1}, {450, 450}, {900, 900}}) {
      EXPECT_EQ(Result(windows->results(), 0, thresholds, c.D, x, y), c.expected) << c.what;
      EXPECT_EQ(Model(hours, x, y, c.D, {c.T}), c.expected) << c.what << " (the model)";
    }
  }
}

// The memory of a run stays within its bound whatever it is asked for: 16
// durations up to 72 hours and the most thresholds within 256 MiB, with a
// week within 512 MiB; the arena takes what is left.
TEST(PeriodWindows, MemoryWithinItsBound) {
  struct Case {
    std::vector<int> durations;
    std::size_t thresholds;
    std::size_t bound;
  };
  std::vector<int> sixteen;
  for (int D = 57; D <= 72; ++D) sixteen.push_back(D);
  std::vector<int> week = sixteen;
  week.back() = 168;
  const std::vector<int> defaults(kDefaultDurations.begin(), kDefaultDurations.end());
  const Case cases[] = {
      {defaults, 0, kSmallMemory}, {defaults, 6, kSmallMemory}, {sixteen, kMaxThresholds, kSmallMemory},
      {week, kMaxThresholds, kLargeMemory}, {{168}, 0, kLargeMemory}, {{1}, 0, kSmallMemory},
  };
  for (const Case& c : cases) {
    const std::size_t arena = PeriodWindows::ArenaBytes(c.durations, c.thresholds);
    EXPECT_GE(arena, PeriodWindows::MinArenaBytes(c.durations)) << c.durations.back();
    EXPECT_LE(kBaseMemory + PeriodWindows::Bytes(c.durations, c.thresholds, arena), c.bound) << c.durations.back();
  }
  // The defaults and the severe-weather thresholds hold more than a week of
  // a month's typical hours (rain in a fifth of the tiles, a few unusable
  // cells in most).
  const std::size_t typical_hour = kTiles / 5 * HourRing::kValuesBytes + kTiles / 2 * HourRing::kBitsBytes;
  EXPECT_GT(PeriodWindows::ArenaBytes(defaults, 6) / typical_hour, 71u + 2 * 96u);
}

}  // namespace
}  // namespace pluv
