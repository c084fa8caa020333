// Which files of the open-data server bring a period of a series into the
// tree: per month its archive if the server lists one; else, for the
// operational series, each hour that the tree lacks from the recent folder,
// else from the operational feed (only the minute the tree keeps). What no
// folder holds is reported once per month as not published. A folder of the
// layout that the server does not have at all (a mistyped server, a moved
// folder) stops the plan: that is no month without products.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pluvimport/fetch/catalog.h"
#include "pluvimport/fetch/listing.h"

namespace pluv {

// A file to fetch: its path below the server's root, and what its folder's
// listing says of it (for telling a changed file from the one fetched before).
struct PlannedFile {
  enum class Kind { kArchive, kHourly };
  Kind kind = Kind::kArchive;
  std::string path;
  std::string details;
  std::optional<std::int64_t> size;
  // kArchive: the month it holds, and the hours JJMMTTHH of the period in
  // that month that the tree lacks, in order (none: the archive is planned
  // only for a change on the server).
  YearMonth month;
  std::vector<std::string> lacking;
  bool operator==(const PlannedFile&) const = default;
};

struct FetchPlan {
  std::vector<PlannedFile> files;       // in the order of the hours they hold
  std::vector<YearMonth> unpublished;   // months with hours that no folder holds
  // A folder of the layout that the server does not have (HTTP 404), or
  // whose page lists nothing of its kind (a server that answers every
  // address with some page): the plan ends there, and is a failure. ""
  // when there is none; `missing_detail` says which.
  std::string missing_folder;
  std::string missing_detail;
};

// The detail of a folder of the layout that lists nothing of its kind.
inline constexpr std::string_view kNotTheSeriesFolder = "Seite ohne die Einträge der Reihe";

// The listing of the folder `folder` (below the server's root), the
// entries `keep` keeps; none when the server has no such folder (HTTP 404).
// Other failures throw.
using ListFolder =
    std::function<std::optional<std::vector<ListedEntry>>(const std::string& folder, const KeepEntry& keep)>;
// True when the tree holds a product of the hour JJMMTTHH (either form,
// minute 50 or 45).
using TreeHasHour = std::function<bool(std::string_view hour)>;

// The plan for the days `first` to `last` (both included: the hours that
// end 00:50 of `first` through 23:50 of `last`, UTC). Each folder is listed
// once, keeping only the entries of the period.
FetchPlan PlanFetch(Series series, std::chrono::sys_days first, std::chrono::sys_days last,
                    const ListFolder& list_folder, const TreeHasHour& tree_has_hour);

// The hours JJMMTTHH of the days `first` to `last` that lie in `month`, in order.
std::vector<std::string> HoursOfMonth(std::chrono::sys_days first, std::chrono::sys_days last, YearMonth month);

}  // namespace pluv
