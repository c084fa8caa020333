// Which files of the open-data server bring a period of a series into the
// tree: per month its archive if the server lists one; else, for the
// operational series, each hour that the tree lacks from the recent folder,
// else from the operational feed (only the minute the tree keeps). What no
// folder holds is reported once per month as not published.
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
  bool operator==(const PlannedFile&) const = default;
};

struct FetchPlan {
  std::vector<PlannedFile> files;       // in the order of the hours they hold
  std::vector<YearMonth> unpublished;   // months with hours that no folder holds
};

// The listing of the folder `folder` (below the server's root); none when
// the server has no such folder (HTTP 404). Other failures throw.
using ListFolder = std::function<std::optional<std::vector<ListedEntry>>(const std::string& folder)>;
// True when the tree holds a product of the hour JJMMTTHH (either form,
// minute 50 or 45).
using TreeHasHour = std::function<bool(std::string_view hour)>;

// The plan for the days `first` to `last` (both included: the hours that
// end 00:50 of `first` through 23:50 of `last`, UTC). Each folder is listed
// once.
FetchPlan PlanFetch(Series series, std::chrono::sys_days first, std::chrono::sys_days last,
                    const ListFolder& list_folder, const TreeHasHour& tree_has_hour);

}  // namespace pluv
