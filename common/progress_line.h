// How far a run over the hours of a period has come: one line on standard
// error, shown only when that is a terminal (a console on Windows),
// rewritten in place at most a few times a second and cleared at the end.
// Standard output never sees it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform.h"

namespace pluv {

// How often the line changes at most.
inline constexpr std::chrono::milliseconds kProgressInterval{200};

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // For a period of `hours` hours, from now on. Shows nothing unless
  // standard error is a terminal.
  ProgressLine(Platform& platform, std::int64_t hours, Clock clock = std::chrono::steady_clock::now,
               std::chrono::milliseconds interval = kProgressInterval);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Clears the line, on every way out of a run.
  ~ProgressLine();

  // The next hour of the period, of `day`, has been looked at; `read` when
  // a product was read for it.
  void HourDone(std::chrono::sys_days day, bool read);
  // Takes the line away until the next hour, so that standard output may
  // write a line on the same terminal.
  void Clear();

 private:
  void Draw(const std::string& text);

  Platform& platform_;
  bool on_terminal_;
  const std::int64_t hours_;
  const Clock clock_;
  const std::chrono::milliseconds interval_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_drawn_;
  std::int64_t hours_done_ = 0, products_ = 0;
  std::string text_;  // what the line tells now
  std::size_t shown_width_ = 0;  // characters on the terminal now; 0 when the line is away
  bool drawn_once_ = false;
};

// The text of the line: the day, the hours looked at of all, the products
// read, and the time left when it can be told:
// "  2016-06-03  Stunde 50 von 744, 48 Produkte, noch 0:12".
std::string ProgressText(std::chrono::sys_days day, std::int64_t hours_done, std::int64_t hours,
                         std::int64_t products, std::optional<std::chrono::seconds> left);

// A span of time as "m:ss", or "h:mm:ss" from an hour on.
std::string DurationText(std::chrono::seconds span);

}  // namespace pluv
