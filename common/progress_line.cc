#include "progress_line.h"

#include <cmath>
#include <cstdio>

namespace pluv {

namespace {

using namespace std::chrono;

// The time left is told once the run has gone on this long: before, the
// first products (still on their way from the disk) would make a poor guess.
constexpr seconds kEstimateAfter{1};

}  // namespace

std::string DurationText(seconds span) {
  const long long total = span.count() < 0 ? 0 : span.count();
  char text[48];
  if (total < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  }
  return text;
}

std::string ProgressText(sys_days day, std::int64_t hours_done, std::int64_t hours, std::int64_t products,
                         std::optional<seconds> left) {
  const year_month_day ymd{day};
  char text[128];
  std::snprintf(text, sizeof text, "  %04d-%02u-%02u  Stunde %lld von %lld, %lld %s", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), static_cast<long long>(hours_done),
                static_cast<long long>(hours), static_cast<long long>(products),
                products == 1 ? "Produkt" : "Produkte");
  std::string line = text;
  if (left) line += ", noch " + DurationText(*left);
  return line;
}

ProgressLine::ProgressLine(Platform& platform, std::int64_t hours, Clock clock, milliseconds interval)
    : platform_(platform),
      on_terminal_(platform.ErrorIsTerminal()),
      hours_(hours),
      clock_(std::move(clock)),
      interval_(interval),
      start_(on_terminal_ ? clock_() : steady_clock::time_point{}) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::HourDone(sys_days day, bool read) {
  ++hours_done_;
  if (read) ++products_;
  if (!on_terminal_) return;
  const steady_clock::time_point now = clock_();
  if (drawn_once_ && now - last_drawn_ < interval_) {
    if (shown_width_ == 0) Draw(text_);  // back after a line of standard output
    return;
  }
  std::optional<seconds> left;
  const steady_clock::duration gone = now - start_;
  if (gone >= kEstimateAfter) {
    const double per_hour = duration<double>(gone).count() / static_cast<double>(hours_done_);
    left = seconds(std::llround(per_hour * static_cast<double>(hours_ - hours_done_)));
  }
  text_ = ProgressText(day, hours_done_, hours_, products_, left);
  last_drawn_ = now;
  drawn_once_ = true;
  Draw(text_);
}

void ProgressLine::Clear() {
  if (shown_width_ == 0) return;
  std::string blank(shown_width_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  shown_width_ = 0;
  if (platform_.WriteErrorOutput(blank.data(), blank.size()) != 0) on_terminal_ = false;
}

void ProgressLine::Draw(const std::string& text) {
  // The text is ASCII: a character a byte. Blanks cover what a longer
  // line before it left; no control sequence is needed, so that every
  // console shows it alike.
  std::string line(1, '\r');
  line += text;
  if (shown_width_ > text.size()) line.append(shown_width_ - text.size(), ' ');
  shown_width_ = text.size();
  // Standard error that does not take the line changes nothing of the run.
  if (platform_.WriteErrorOutput(line.data(), line.size()) != 0) {
    on_terminal_ = false;
    shown_width_ = 0;
  }
}

}  // namespace pluv
