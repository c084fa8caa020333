// What pluvdauer is asked for: the durations of its windows, in hours, and
// the thresholds of its event counts, each for one duration; the lists a
// user types, taken apart once for the command line and the dialogue.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pluv {

// Durations from an hour to a week, as the design-rainfall tables have them.
constexpr int kMinDuration = 1;
constexpr int kMaxDuration = 168;
constexpr std::size_t kMaxDurations = 16;
// The durations of the design-rainfall tables and of the heavy-rain event
// catalogue.
inline constexpr std::array<int, 11> kDefaultDurations = {1, 2, 3, 4, 6, 9, 12, 18, 24, 48, 72};

// A threshold of the event counts: `T` tenths of a millimetre in `D` hours.
struct Threshold {
  int D = 0;
  std::int32_t T = 0;
  friend auto operator<=>(const Threshold&, const Threshold&) = default;
};
constexpr std::size_t kMaxThresholds = 10;
constexpr std::int32_t kMaxThresholdValue = 999'999;
// The weather service's severe-weather criteria: more than 25 mm in 1 h,
// 35 mm in 6 h, 40 in 12 h, 50 in 24 h, 60 in 48 h, 90 in 72 h.
inline constexpr std::string_view kSevereWeatherWord = "unwetter";
inline constexpr std::array<Threshold, 6> kSevereWeather = {
    {{1, 251}, {6, 351}, {12, 401}, {24, 501}, {48, 601}, {72, 901}}};

// The durations of `text`, whole hours separated by commas ("1,2,24"; blanks
// around them allowed), in ascending order; none, and `complaint` says why,
// for an empty list, a duration outside 1 to 168, one given twice or more
// than kMaxDurations.
std::optional<std::vector<int>> ParseDurations(std::string_view text, std::string* complaint);

// The thresholds of `text`, pairs D:T separated by commas ("6:351,24:501",
// blanks around the colon allowed) or the word kSevereWeatherWord in any
// case, each for one of `durations`, T in tenths
// of a millimetre from 0 to kMaxThresholdValue; ordered by D, then T. An
// empty text gives none. Otherwise none, and `complaint` says why.
std::optional<std::vector<Threshold>> ParseThresholds(std::string_view text, std::span<const int> durations,
                                                      std::string* complaint);

// The durations as the lists above take them: "1,2,3".
std::string DurationsText(std::span<const int> durations);

}  // namespace pluv
