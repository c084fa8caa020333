/*
 * Builds and parses the names and folders of the product tree: stamps are ten digits JJMMTTHHmm
 * cut out of names by fixed offsets, and folders are joined as typed with kDirSeparator. Parsing
 * helpers such as NameStamp, ValidStamp and DataPathAboveYearAndMonth check digits with AllDigits
 * before Number turns them into values, and judge names by their last component on every system.
 */
#include "product_tree.h"

#include <chrono>

#include "platform.h"

namespace pluv {

namespace {

// Adds up each character's distance from '0' with no check, so it gives a true value only for
// digits: "12" gives 12, and "" gives 0.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = 10 * n + (c - '0');
  return n;
}

// The prefix of a product name that `name` begins with, or "".
std::string_view ProductPrefixOf(std::string_view name) {
  if (name.starts_with(kProductPrefix)) return kProductPrefix;
  if (name.starts_with(kClimatologyPrefix)) return kClimatologyPrefix;
  return {};
}

}  // namespace

bool IsReadMinute(int minute) {
  for (std::string_view read : kReadMinutes) {
    if (minute == Number(read)) return true;
  }
  return false;
}

std::string OtherReadMinuteStamp(std::string_view stamp) {
  // The minute is what follows the eight characters of the hour: "2509220550" gives "2509220545",
  // while any other minute, "40" as well, gives minute 50.
  return std::string(StampHour(stamp)).append(stamp.substr(8) == kReadMinutes[0] ? kReadMinutes[1] : kReadMinutes[0]);
}

std::string ProductFileName(std::string_view stamp) {
  return std::string(kProductPrefix).append(stamp).append(kProductSuffix);
}

std::string MonthFolder(std::string_view data_path, std::string_view year, std::string_view month) {
  return std::string(data_path).append(year).append(kDirSeparator).append(month).append(kDirSeparator);
}

std::string ProductFolder(std::string_view data_path, std::string_view stamp) {
  // The year folder is "20" and the stamp's first two digits: "0912312345" gives "2009" and month
  // "12".
  return MonthFolder(data_path, "20" + std::string(stamp.substr(0, 2)), stamp.substr(2, 2));
}

std::string ProductPathPattern() {
  // The placeholders are as long as a real year, month and stamp, so the pattern's length equals
  // that of every real product path.
  return MonthFolder("", "JJJJ", "MM") + ProductFileName("JJMMTTHHmm");
}

std::string_view StampYear(std::string_view year) {
  // "999" gives "9" and "99" gives "", as substr clamps to the text's end.
  return year.size() > 2 ? year.substr(2, 2) : std::string_view();
}

bool NamedLikeProduct(std::string_view path) { return !ProductPrefixOf(BaseName(path)).empty(); }

std::string NameStamp(std::string_view path) {
  const std::string_view name = BaseName(path);
  const std::string_view prefix = ProductPrefixOf(name);
  if (prefix.empty()) return "";
  // substr clamps, so a name cut short after the prefix gives fewer than 10 characters and is
  // rejected.
  const std::string_view stamp = name.substr(prefix.size(), 10);
  if (stamp.size() != 10 || !AllDigits(stamp)) return "";
  // The stamp ends where the name goes on with "-": 11 digits are no stamp.
  const std::string_view rest = name.substr(prefix.size() + 10);
  // An empty rest passes too, so a name ending with the stamp, "raa01-rw_10000-1606011250", holds
  // one.
  if (!rest.empty() && rest.front() != '-' && rest.front() != '.') return "";
  return std::string(stamp);
}

bool ValidStamp(std::string_view stamp) {
  if (stamp.size() != 10 || !AllDigits(stamp)) return false;
  using namespace std::chrono;
  // year_month_day::ok checks the day against the month's length and leap years: 2016-02-29
  // passes, 2017-02-29 fails, as does month 00.
  const year_month_day date{year{2000 + Number(stamp.substr(0, 2))},
                            month{static_cast<unsigned>(Number(stamp.substr(2, 2)))},
                            day{static_cast<unsigned>(Number(stamp.substr(4, 2)))}};
  return date.ok() && Number(stamp.substr(6, 2)) < 24 && Number(stamp.substr(8, 2)) < 60;
}

int StampMinute(std::string_view stamp) { return Number(stamp.substr(8, 2)); }

std::string_view StampHour(std::string_view stamp) { return stamp.substr(0, 8); }

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Empty text holds no digit and is false.
  return !text.empty();
}

std::string_view BaseName(std::string_view path) {
  // Both "/" and "\\" are looked for on every system, unlike IsSeparator.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsSeparator(char c) { return c == '/' || c == kDirSeparator[0]; }

bool EndsWithSeparator(std::string_view path) { return !path.empty() && IsSeparator(path.back()); }

std::string DataPathFolder(std::string_view data_path) {
  // Walks back to the last separator and keeps it: "archive/rw" gives "archive/", "rw" gives "".
  std::size_t end = data_path.size();
  while (end > 0 && !IsSeparator(data_path[end - 1])) --end;
  return std::string(data_path.substr(0, end));
}

std::optional<std::string> DataPathAboveYearAndMonth(std::string_view data_path) {
  // Takes the last folder off `path` (which ends with separators): its name.
  auto last_folder = [](std::string_view& path) {
    while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    std::size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    const std::string_view name = path.substr(start);
    // Only the name goes, so the path still ends with its separator for the next check.
    path.remove_suffix(name.size());
    return name;
  };
  std::string_view path = data_path;
  // A path that does not end with a separator, "/archiv/rw/2016/06", names no month folder.
  if (path.empty() || !IsSeparator(path.back())) return std::nullopt;
  const std::string_view month = last_folder(path);
  // Exactly two digits from 01 to 12: "6" and "13" fail.
  if (month.size() != 2 || !AllDigits(month) || Number(month) < 1 || Number(month) > 12) return std::nullopt;
  // The month folder must follow another folder: "06/" alone leaves nothing.
  if (path.empty() || !IsSeparator(path.back())) return std::nullopt;
  const std::string_view year = last_folder(path);
  // Exactly four digits, so "16" fails.
  if (year.size() != 4 || !AllDigits(year)) return std::nullopt;
  // What is left keeps its separators: "tree//2016//06//" gives "tree//", and "2016/06/" gives "".
  return std::string(path);
}

}  // namespace pluv
