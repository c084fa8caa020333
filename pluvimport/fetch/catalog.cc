/*
 * Recognises the names found in the server's folder listings. A month archive's name is checked
 * for the series' prefix, a six-digit year and month, and one of the tar endings, and becomes a
 * YearMonth. An hourly file's name is split into its stamp and a preference rank taken from its
 * ending. The folder helpers join the fixed folder constants with a year.
 */
#include "pluvimport/fetch/catalog.h"

#include <array>
#include <charconv>
#include <utility>

#include "common/product_tree.h"

namespace pluv {

namespace {

// What the names of the month archives begin with, and the endings they come in.
constexpr std::string_view kOperationalArchive = "RW";
// The operational prefix "RW" also matches this name, but its stem "2017.002_201606" is not six
// digits, so each series rejects the other's archives.
constexpr std::string_view kClimatologyArchive = "RW2017.002_";
constexpr std::array<std::string_view, 3> kArchiveEndings = {".tar", ".tar.gz", ".tar.bz2"};

// The hourly files' endings, the preferred first.
constexpr std::array<std::string_view, 4> kHourlyEndings = {".bz2", ".gz", "", ".hdf5"};

// `name` without one of the archive endings; none when it has none.
std::optional<std::string_view> WithoutArchiveEnding(std::string_view name) {
  // No ending is the tail of another, so the order does not matter: "RW201606.tar.gz" ends with
  // ".tar.gz" but not with ".tar".
  for (std::string_view ending : kArchiveEndings) {
    if (name.ends_with(ending)) return name.substr(0, name.size() - ending.size());
  }
  return std::nullopt;
}

}  // namespace

std::string_view SeriesVersion(Series series) { return series == Series::kOperational ? "" : "2017.002"; }

std::string_view ArchiveSeriesFolder(Series series) {
  return series == Series::kOperational ? kArchiveFolder : kClimatologyFolder;
}

std::string ArchiveYearFolder(Series series, int year) {
  return std::string(ArchiveSeriesFolder(series)) + std::to_string(year) + "/";
}

std::optional<YearMonth> ArchiveMonth(Series series, std::string_view name) {
  std::optional<std::string_view> stem = WithoutArchiveEnding(name);
  if (!stem) return std::nullopt;
  const std::string_view prefix = series == Series::kOperational ? kOperationalArchive : kClimatologyArchive;
  if (!stem->starts_with(prefix)) return std::nullopt;
  stem->remove_prefix(prefix.size());
  // Only the operational series takes the hyphen, so "RW-200506" leaves the stem "200506".
  if (series == Series::kOperational && stem->starts_with('-')) stem->remove_prefix(1);
  // The first four digits are the year and the last two the month, so "RW20160" with five digits
  // gives none.
  if (stem->size() != 6 || !AllDigits(*stem)) return std::nullopt;
  YearMonth month;
  std::from_chars(stem->data(), stem->data() + 4, month.year);
  std::from_chars(stem->data() + 4, stem->data() + 6, month.month);
  // "RW201613" has the right digits but month 13, so it gives none.
  if (month.month < 1 || month.month > 12) return std::nullopt;
  return month;
}

std::optional<HourlyFile> HourlyFileOf(std::string_view name) {
  if (!name.starts_with(kProductPrefix)) return std::nullopt;
  const std::string stamp = NameStamp(name);
  if (stamp.empty() || !ValidStamp(stamp)) return std::nullopt;
  const std::string_view rest = name.substr(kProductPrefix.size() + stamp.size());
  if (!rest.starts_with(kProductSuffix)) return std::nullopt;
  const std::string_view ending = rest.substr(kProductSuffix.size());
  for (std::size_t i = 0; i < kHourlyEndings.size(); ++i) {
    // The ending's index in kHourlyEndings is the preference, from 0 for ".bz2" to 3 for ".hdf5";
    // the empty ending is the plain file.
    if (ending == kHourlyEndings[i]) return HourlyFile{stamp, static_cast<int>(i)};
  }
  return std::nullopt;
}

}  // namespace pluv
