// Where the weather service's open-data server keeps the hourly RW products
// of each series, and which of its files hold which hours: the month
// archives of the operational series and of the reprocessed climatology,
// the hourly files of the recent folder and of the operational feed. The
// folders are relative to the server's root (--server).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace pluv {

// The two series: the operational products ("betrieb") and the reprocessed
// climatology ("klima").
enum class Series { kOperational, kClimatology };

// The version that the products of `series` carry in their header (VR):
// "" for the operational ones, "2017.002" for the climatology.
std::string_view SeriesVersion(Series series);

// The server that publishes them.
inline constexpr std::string_view kDefaultServer = "https://opendata.dwd.de/";

// The folders: the month archives a folder a year (JJJJ/ follows), the
// hourly files of the last years, and the operational feed of the last days.
inline constexpr std::string_view kArchiveFolder =
    "climate_environment/CDC/grids_germany/hourly/radolan/historical/bin/";
inline constexpr std::string_view kClimatologyFolder =
    "climate_environment/CDC/grids_germany/hourly/radolan/reproc/2017_002/bin/";
inline constexpr std::string_view kRecentFolder = "climate_environment/CDC/grids_germany/hourly/radolan/recent/bin/";
inline constexpr std::string_view kFeedFolder = "weather/radar/radolan/rw/";

// The folder of the month archives of `series`, which holds a folder a year.
std::string_view ArchiveSeriesFolder(Series series);

// The folder of the month archives of `series` for `year`: its folder and "JJJJ/".
std::string ArchiveYearFolder(Series series, int year);

// A month of the calendar.
struct YearMonth {
  int year = 0;
  int month = 0;
  auto operator<=>(const YearMonth&) const = default;
};

// The month that the archive named `name` holds for `series`, none for any
// other name: "RWJJJJMM" (operational; "RW-JJJJMM" as in 2005, in any year)
// or "RW2017.002_JJJJMM" (climatology), then ".tar", ".tar.gz" or ".tar.bz2".
std::optional<YearMonth> ArchiveMonth(Series series, std::string_view name);

// An hourly file of the recent folder or the feed: the stamp JJMMTTHHmm of
// the product it holds, and how much it is preferred among the files of
// the same stamp (lower first: bzip2, gzip, plain, HDF5).
struct HourlyFile {
  std::string stamp;
  int preference = 0;
};

// The hourly file that `name` is ("raa01-rw_10000-JJMMTTHHmm-dwd---bin",
// plain or with ".bz2", ".gz" or ".hdf5"); none for any other name ("latest"
// files, descriptions).
std::optional<HourlyFile> HourlyFileOf(std::string_view name);

}  // namespace pluv
