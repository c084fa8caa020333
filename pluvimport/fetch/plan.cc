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
  // The entries of `folder`; null when the server has no such folder.
  const std::vector<ListedEntry>* Of(const std::string& folder) {
    auto at = listed_.find(folder);
    if (at == listed_.end()) at = listed_.emplace(folder, list_folder_(folder)).first;
    return at->second ? &*at->second : nullptr;
  }

 private:
  const ListFolder& list_folder_;
  std::map<std::string, std::optional<std::vector<ListedEntry>>> listed_;
};

}  // namespace

FetchPlan PlanFetch(Series series, sys_days first, sys_days last, const ListFolder& list_folder,
                    const TreeHasHour& tree_has_hour) {
  FetchPlan plan;
  Listings listings(list_folder);
  // The hourly folders, listed when a month first needs them.
  std::optional<HourlyFiles> recent, feed;
  auto add_hourly = [&](std::string_view folder, const std::pair<HourlyFile, const ListedEntry*>& file) {
    plan.files.push_back({PlannedFile::Kind::kHourly, std::string(folder) + file.second->name,
                          file.second->details, file.second->size});
  };
  // Looks for the hour JJMMTTHH in `files`: minute 50, else 45.
  auto find_hour = [](const HourlyFiles& files, const std::string& hour) -> const HourlyFiles::value_type* {
    for (std::string_view minute : kReadMinutes) {
      auto at = files.find(hour + std::string(minute));
      if (at != files.end()) return &*at;
    }
    return nullptr;
  };

  for (year_month month = year_month_day(first).year() / year_month_day(first).month();
       month <= year_month_day(last).year() / year_month_day(last).month(); month += months{1}) {
    const int y = int(month.year());
    const unsigned m = unsigned(month.month());
    // The month's archive, in whichever of its forms the server lists first.
    const std::string archive_folder = ArchiveYearFolder(series, y);
    bool archived = false;
    if (const std::vector<ListedEntry>* entries = listings.Of(archive_folder)) {
      for (const ListedEntry& entry : *entries) {
        if (entry.folder || ArchiveMonth(series, entry.name) != YearMonth{y, int(m)}) continue;
        plan.files.push_back({PlannedFile::Kind::kArchive, archive_folder + entry.name, entry.details, entry.size});
        archived = true;
        break;
      }
    }
    if (archived) continue;
    // Else hour by hour, those of the period that the tree lacks.
    const sys_days month_start{month / 1};
    const sys_days month_end{month / std::chrono::last};
    bool unpublished = false;
    for (sys_days day = std::max(first, month_start); day <= std::min(last, month_end); day += days{1}) {
      // The day's part of the stamps, as the period tools' walk makes it.
      const DateParts date = FormatDateParts(day);
      const std::string day_stamp = std::string(StampYear(date.Jahr)) + date.Monat + date.Tag;
      for (unsigned h = 0; h < 24; ++h) {
        const std::string hour = day_stamp + (h < 10 ? "0" : "") + std::to_string(h);
        if (tree_has_hour(hour)) continue;
        if (series == Series::kClimatology) {
          unpublished = true;  // the climatology comes in archives only
          continue;
        }
        if (!recent) recent = HourlyFilesOf(listings.Of(std::string(kRecentFolder)));
        if (const auto* file = find_hour(*recent, hour)) {
          add_hourly(kRecentFolder, file->second);
          continue;
        }
        if (!feed) feed = HourlyFilesOf(listings.Of(std::string(kFeedFolder)));
        if (const auto* file = find_hour(*feed, hour)) {
          add_hourly(kFeedFolder, file->second);
          continue;
        }
        unpublished = true;
      }
    }
    if (unpublished) plan.unpublished.push_back({y, int(m)});
  }
  return plan;
}

}  // namespace pluv
