/*
 * Takes the duration and threshold lists a user types apart into sorted vectors, or into a German
 * complaint that names the first item found wrong. Items() splits at commas, Trimmed() strips
 * spaces and Number() accepts only plain decimal digits within a range. Each parser checks the
 * items as it reads them, then sorts, then runs the checks that need the sorted list, and checks
 * the count last. `complaint` is written only on failure.
 */
#include "pluvdauer/durations.h"

#include <algorithm>
#include <charconv>

#include "common/printable_name.h"

namespace pluv {

namespace {

// `text` without the blanks around it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Only spaces are stripped: a tab stays, so "2\t" then fails Number().
  return text;
}

// Whether `text` is `word` in any case ("Unwetter" as "unwetter").
bool IsWord(std::string_view text, std::string_view word) {
  // The lengths must be equal, and only `text` is lowered, so `word` must be given in lower case,
  // as kSevereWeatherWord is.
  return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The items of a list separated by commas, without the blanks around them.
std::vector<std::string_view> Items(std::string_view text) {
  // Empty text still gives one empty item, as do ",," and a trailing comma; the callers refuse an
  // empty item.
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = text.find(',');
    items.push_back(Trimmed(text.substr(0, comma)));
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

// The whole number of the decimal digits `text`, if it is one from `low` to `high`.
std::optional<std::int32_t> Number(std::string_view text, std::int32_t low, std::int32_t high) {
  // At most nine digits keeps the value below 10^9, inside int32, so from_chars cannot overflow.
  // Digits only refuses a sign, a point or a unit ("-1", "1.5", "6h").
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted += PrintableName(text);
  quoted += '"';
  return quoted;
}

}  // namespace

std::optional<std::vector<int>> ParseDurations(std::string_view text, std::string* complaint) {
  std::vector<int> durations;
  for (const std::string_view item : Items(text)) {
    const std::optional<std::int32_t> hours = Number(item, kMinDuration, kMaxDuration);
    if (!hours) {
      *complaint = "Dauerstufe " + Quoted(item) + " ist keine Zahl von " + std::to_string(kMinDuration) +
                   " bis " + std::to_string(kMaxDuration) + " Stunden";
      return std::nullopt;
    }
    if (std::find(durations.begin(), durations.end(), *hours) != durations.end()) {
      *complaint = "Dauerstufe " + std::to_string(*hours) + " doppelt";
      return std::nullopt;
    }
    durations.push_back(*hours);
  }
  // This is checked only once all items are valid, so 17 good items get this complaint, but a bad
  // item among them gets its own.
  if (durations.size() > kMaxDurations) {
    *complaint = "höchstens " + std::to_string(kMaxDurations) + " Dauerstufen";
    return std::nullopt;
  }
  std::sort(durations.begin(), durations.end());
  return durations;
}

std::optional<std::vector<Threshold>> ParseThresholds(std::string_view text, std::span<const int> durations,
                                                      std::string* complaint) {
  std::vector<Threshold> thresholds;
  // Blank text means no thresholds; without this return, Items() would give one empty item and a
  // complaint.
  if (text.find_first_not_of(' ') == std::string_view::npos) return thresholds;
  for (const std::string_view item : Items(text)) {
    // The word adds all six severe-weather thresholds, so giving one of them again
    // ("unwetter,24:501") fails as a duplicate.
    if (IsWord(item, kSevereWeatherWord)) {
      thresholds.insert(thresholds.end(), kSevereWeather.begin(), kSevereWeather.end());
      continue;
    }
    const std::size_t colon = item.find(':');
    // Blanks around the colon too ("24 : 800").
    const std::optional<std::int32_t> D = colon == std::string_view::npos
                                              ? std::nullopt
                                              : Number(Trimmed(item.substr(0, colon)), kMinDuration, kMaxDuration);
    const std::optional<std::int32_t> T = colon == std::string_view::npos
                                              ? std::nullopt
                                              : Number(Trimmed(item.substr(colon + 1)), 0, kMaxThresholdValue);
    if (!D || !T) {
      *complaint = "Schwelle " + Quoted(item) + " ist nicht Dauer:Schwelle (Dauer 1 bis 168 Stunden, Schwelle 0 bis " +
                   std::to_string(kMaxThresholdValue) + " in 1/10 mm)";
      return std::nullopt;
    }
    thresholds.push_back({*D, *T});
  }
  // Sorting by D, then T puts equal pairs side by side, so one look back finds each duplicate; the
  // first pair in sorted order that fails is the one named.
  std::sort(thresholds.begin(), thresholds.end());
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    const Threshold& t = thresholds[i];
    const std::string name = std::to_string(t.D) + ":" + std::to_string(t.T);
    if (std::find(durations.begin(), durations.end(), t.D) == durations.end()) {
      *complaint = "Schwelle " + name + " für " + std::to_string(t.D) + " Stunden, aber " + std::to_string(t.D) +
                   " ist keine der Dauerstufen " + DurationsText(durations);
      return std::nullopt;
    }
    if (i > 0 && thresholds[i - 1] == t) {
      *complaint = "Schwelle " + name + " doppelt";
      return std::nullopt;
    }
  }
  if (thresholds.size() > kMaxThresholds) {
    *complaint = "höchstens " + std::to_string(kMaxThresholds) + " Schwellen";
    return std::nullopt;
  }
  return thresholds;
}

std::string DurationsText(std::span<const int> durations) {
  std::string text;
  for (const int D : durations) {
    if (!text.empty()) text += ',';
    text += std::to_string(D);
  }
  return text;
}

}  // namespace pluv
