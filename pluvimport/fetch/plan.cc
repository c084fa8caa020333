#include "pluvimport/fetch/plan.h"

#include <map>

#include "common/period.h"
#include "common/product_tree.h"

namespace pluv {

namespace {

using namespace std::chrono;

// The best hourly file of each stamp in a folder.
using HourlyFiles = std::map<std::string, std::pair<HourlyFile, const ListedEntry*>>;

HourlyFiles HourlyFilesOf(const std::vector<ListedEntry>* entries) {
  HourlyFiles files;
  if (entries == nullptr) return files;
  for (const ListedEntry& entry : *entries) {
    if (entry.folder) continue;
    std::optional<HourlyFile> file = HourlyFileOf(entry.name);
    if (!file) continue;
    auto [at, added] = files.try_emplace(file->stamp, *file, &entry);
    if (!added && file->preference < at->second.first.preference) at->second = {*file, &entry};
  }
  return files;
}

// The folders' listings, each read once.
class Listings {
 public:
  explicit Listings(const ListFolder& list_folder) : list_folder_(list_folder) {}
  // The entries of `folder` that `keep` keeps (the first time it is asked
  // for); null when the server has no such folder.
  const std::vector<ListedEntry>* Of(const std::string& folder, const KeepEntry& keep) {
    auto at = listed_.find(folder);
    if (at == listed_.end()) at = listed_.emplace(folder, list_folder_(folder, keep)).first;
    return at->second ? &*at->second : nullptr;
  }
  // Whether `folder` listed something of its kind: `now` when it was just
  // listed, what was found then when it was listed before.
  bool Recognized(const std::string& folder, bool now) {
    const auto [at, first] = recognized_.try_emplace(folder, now);
    return at->second;
  }

 private:
  const ListFolder& list_folder_;
  std::map<std::string, std::optional<std::vector<ListedEntry>>> listed_;
  std::map<std::string, bool> recognized_;
};

// The hour JJMMTTHH of `day` at `h` o'clock, as the period tools' walk names it.
std::string HourStamp(sys_days day, unsigned h) {
  const DateParts date = FormatDateParts(day);
  return std::string(StampYear(date.Jahr)) + date.Monat + date.Tag + (h < 10 ? "0" : "") + std::to_string(h);
}

// True for an hourly file of a day from `first` to `last` at a minute the
// tools read: all else of a folder is no use to the plan.
bool HourlyFileOfPeriod(std::string_view name, sys_days first, sys_days last) {
  const std::optional<HourlyFile> file = HourlyFileOf(name);
  if (!file || !ValidStamp(file->stamp) || !IsReadMinute(StampMinute(file->stamp))) return false;
  const auto digits = [&](std::size_t at) { return (file->stamp[at] - '0') * 10 + (file->stamp[at + 1] - '0'); };
  const sys_days date{year{2000 + digits(0)} / month(unsigned(digits(2))) / day(unsigned(digits(4)))};
  return first <= date && date <= last;
}

}  // namespace

std::vector<std::string> HoursOfMonth(sys_days first, sys_days last, YearMonth month) {
  const year_month ym = year{month.year} / std::chrono::month(unsigned(month.month));
  std::vector<std::string> hours;
  for (sys_days day = std::max(first, sys_days{ym / 1}); day <= std::min(last, sys_days{ym / std::chrono::last});
       day += days{1}) {
    for (unsigned h = 0; h < 24; ++h) hours.push_back(HourStamp(day, h));
  }
  return hours;
}

FetchPlan PlanFetch(Series series, sys_days first, sys_days last, const ListFolder& list_folder,
                    const TreeHasHour& tree_has_hour) {
  FetchPlan plan;
  Listings listings(list_folder);
  const year_month first_month = year_month_day(first).year() / year_month_day(first).month();
  const year_month last_month = year_month_day(last).year() / year_month_day(last).month();
  // The archives of the period's months, and the hourly files of its days.
  const auto archive_of_period = [&](std::string_view name, bool folder) {
    const std::optional<YearMonth> month = ArchiveMonth(series, name);
    if (folder || !month) return false;
    const year_month ym = year{month->year} / std::chrono::month(unsigned(month->month));
    return first_month <= ym && ym <= last_month;
  };
  // Each folder of the layout must list something of its kind (a year
  // folder an archive of the series, the series' folder a year, the
  // hourly folders an hourly file), else it is none.
  bool recognized = false;
  const auto archive_seen = [&](std::string_view name, bool folder) {
    recognized = recognized || (!folder && ArchiveMonth(series, name));
    return archive_of_period(name, folder);
  };
  const auto hourly_seen = [&](std::string_view name, bool folder) {
    recognized = recognized || (!folder && HourlyFileOf(name));
    return !folder && HourlyFileOfPeriod(name, first, last);
  };
  const auto year_seen = [&](std::string_view name, bool folder) {
    recognized = recognized || (folder && name.size() == 4 && AllDigits(name));
    return false;
  };
  const auto missing = [&](std::string_view folder, bool listed) {
    plan.missing_folder = folder;
    plan.missing_detail = listed ? std::string(kNotTheSeriesFolder) : "HTTP 404";
  };
  // The hourly folders, listed when a month first needs them; a folder
  // that a month needs and the server does not have ends the plan.
  std::optional<HourlyFiles> recent, feed;
  const auto hourly_folder = [&](std::string_view folder, std::optional<HourlyFiles>& files) -> bool {
    if (files) return true;
    recognized = false;
    const std::vector<ListedEntry>* entries = listings.Of(std::string(folder), hourly_seen);
    if (entries == nullptr || !recognized) {
      missing(folder, entries != nullptr);
      return false;
    }
    files = HourlyFilesOf(entries);
    return true;
  };
  auto add_hourly = [&](std::string_view folder, const std::pair<HourlyFile, const ListedEntry*>& file) {
    PlannedFile planned;
    planned.kind = PlannedFile::Kind::kHourly;
    planned.path = std::string(folder) + file.second->name;
    planned.details = file.second->details;
    planned.size = file.second->size;
    plan.files.push_back(std::move(planned));
  };
  // Looks for the hour JJMMTTHH in `files`: minute 50, else 45.
  auto find_hour = [](const HourlyFiles& files, const std::string& hour) -> const HourlyFiles::value_type* {
    for (std::string_view minute : kReadMinutes) {
      auto at = files.find(hour + std::string(minute));
      if (at != files.end()) return &*at;
    }
    return nullptr;
  };

  for (year_month month = first_month; month <= last_month; month += months{1}) {
    const YearMonth this_month{int(month.year()), int(unsigned(month.month()))};
    const std::vector<std::string> hours = HoursOfMonth(first, last, this_month);
    // The month's archive, in whichever of its forms the server lists first.
    const std::string archive_folder = ArchiveYearFolder(series, this_month.year);
    recognized = false;
    const std::vector<ListedEntry>* entries = listings.Of(archive_folder, archive_seen);
    if (!listings.Recognized(archive_folder, recognized)) {
      // No folder for the year: a year not published yet, where the series'
      // folder lists (other years); else the server has no such series.
      const std::string series_folder(ArchiveSeriesFolder(series));
      recognized = false;
      const std::vector<ListedEntry>* years = listings.Of(series_folder, year_seen);
      if (!listings.Recognized(series_folder, recognized)) {
        missing(series_folder, years != nullptr);
        return plan;
      }
      entries = nullptr;
    }
    const ListedEntry* archive = nullptr;
    for (std::size_t i = 0; entries != nullptr && i < entries->size() && archive == nullptr; ++i) {
      const ListedEntry& entry = (*entries)[i];
      if (!entry.folder && ArchiveMonth(series, entry.name) == this_month) archive = &entry;
    }
    if (archive != nullptr) {
      PlannedFile planned;
      planned.path = archive_folder + archive->name;
      planned.details = archive->details;
      planned.size = archive->size;
      planned.month = this_month;
      for (const std::string& hour : hours) {
        if (!tree_has_hour(hour)) planned.lacking.push_back(hour);
      }
      plan.files.push_back(std::move(planned));
      continue;
    }
    // Else hour by hour, those of the period that the tree lacks.
    bool unpublished = false;
    for (const std::string& hour : hours) {
      if (tree_has_hour(hour)) continue;
      if (series == Series::kClimatology) {
        unpublished = true;  // the climatology comes in archives only
        continue;
      }
      if (!hourly_folder(kRecentFolder, recent)) return plan;
      if (const auto* file = find_hour(*recent, hour)) {
        add_hourly(kRecentFolder, file->second);
        continue;
      }
      if (!hourly_folder(kFeedFolder, feed)) return plan;
      if (const auto* file = find_hour(*feed, hour)) {
        add_hourly(kFeedFolder, file->second);
        continue;
      }
      unpublished = true;
    }
    if (unpublished) plan.unpublished.push_back(this_month);
  }
  return plan;
}

}  // namespace pluv
