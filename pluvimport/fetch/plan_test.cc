#include "pluvimport/fetch/plan.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace pluv {
namespace {

using namespace std::chrono;

// A server's folders, as their listings name them; a folder not here is
// missing (404). Counts how often each is listed, and the entries kept.
struct FakeServer {
  std::map<std::string, std::vector<ListedEntry>> folders;
  std::map<std::string, int> listed;
  std::map<std::string, std::size_t> kept;
  ListFolder Lister() {
    return [this](const std::string& folder, const KeepEntry& keep) -> std::optional<std::vector<ListedEntry>> {
      ++listed[folder];
      auto at = folders.find(folder);
      if (at == folders.end()) return std::nullopt;
      std::vector<ListedEntry> entries;
      for (const ListedEntry& entry : at->second) {
        if (keep(entry.name, entry.folder)) entries.push_back(entry);
      }
      kept[folder] += entries.size();
      return entries;
    };
  }
  // The folder of the operational series' archives, which lists a year folder.
  void AddSeries() { folders[std::string(kArchiveFolder)].push_back({"2016", true, "", std::nullopt}); }
  void Add(const std::string& folder, const std::string& name, const std::string& details = "") {
    folders[folder].push_back({name, false, details, std::nullopt});
  }
};

const std::string kYear2016 = ArchiveYearFolder(Series::kOperational, 2016);
const std::string kRecent(kRecentFolder);
const std::string kFeed(kFeedFolder);

std::string Hourly(const std::string& stamp, const std::string& ending) {
  return "raa01-rw_10000-" + stamp + "-dwd---bin" + ending;
}

std::vector<std::string> Paths(const FetchPlan& plan) {
  std::vector<std::string> paths;
  for (const PlannedFile& file : plan.files) paths.push_back(file.path);
  return paths;
}

const TreeHasHour kEmptyTree = [](std::string_view) { return false; };

TEST(FetchPlan, ArchivesWhereTheServerListsThem) {
  FakeServer server;
  server.Add(kYear2016, "RW201605.tar.gz");
  server.Add(kYear2016, "RW-201606.tar", "18-Jan-2023 10:52 1160065096");  // the hyphen, plain tar
  server.Add(kYear2016, "BESCHREIBUNG_RW.pdf");
  server.Add(kYear2016, "RW201607.tar.gz.md5");
  const FetchPlan plan = PlanFetch(Series::kOperational, sys_days{2016y / 6 / 1}, sys_days{2016y / 6 / 30},
                                   server.Lister(), kEmptyTree);
  ASSERT_EQ(Paths(plan), std::vector<std::string>{kYear2016 + "RW-201606.tar"});
  EXPECT_EQ(plan.files[0].kind, PlannedFile::Kind::kArchive);
  EXPECT_EQ(plan.files[0].details, "18-Jan-2023 10:52 1160065096");
  EXPECT_TRUE(plan.unpublished.empty());
}

// Without a month's archive: each hour the tree lacks from the recent
// folder, else from the feed at the minute the tree keeps, in the form
// liked best; an hour nowhere makes the month unpublished, once.
TEST(FetchPlan, HoursWithoutAnArchive) {
  FakeServer server;  // no year folder for 2025: 404
  server.AddSeries();
  server.Add(kRecent, Hourly("2512010050", ".gz"));
  server.Add(kRecent, Hourly("2512010150", ".gz"));
  server.Add(kFeed, Hourly("2512010240", ".bz2"));  // not a minute the tree keeps
  server.Add(kFeed, Hourly("2512010250", ".hdf5"));
  server.Add(kFeed, Hourly("2512010250", ".bz2"));
  server.Add(kFeed, Hourly("2512010345", ""));
  server.Add(kFeed, Hourly("2512010450", ".hdf5"));
  server.Add(kFeed, "raa01-rw_10000-latest-dwd---bin.bz2");
  // The tree holds 05:50 to 23:50 already; 04 is in the feed, so nothing is missing.
  const TreeHasHour tree = [](std::string_view hour) { return hour.substr(6, 2) >= "05"; };
  const FetchPlan plan =
      PlanFetch(Series::kOperational, sys_days{2025y / 12 / 1}, sys_days{2025y / 12 / 1}, server.Lister(), tree);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{
                             kRecent + Hourly("2512010050", ".gz"), kRecent + Hourly("2512010150", ".gz"),
                             kFeed + Hourly("2512010250", ".bz2"), kFeed + Hourly("2512010345", ""),
                             kFeed + Hourly("2512010450", ".hdf5")}));
  EXPECT_TRUE(plan.unpublished.empty());
  for (const auto& [folder, times] : server.listed) EXPECT_EQ(times, 1) << folder;
  // Of the folders, only the files of the period at the minutes read are kept.
  EXPECT_EQ(server.kept[kRecent], 2u);
  EXPECT_EQ(server.kept[kFeed], 4u);

  // The next day: nothing anywhere, reported once for its month.
  const FetchPlan next = PlanFetch(Series::kOperational, sys_days{2025y / 12 / 1}, sys_days{2025y / 12 / 2},
                                   server.Lister(), tree);
  EXPECT_EQ(next.files.size(), 5u);  // day 2 is in the tree from 05 on; 00 to 04 are nowhere
  EXPECT_EQ(next.unpublished, (std::vector<YearMonth>{{2025, 12}}));
}

// The days are whole and both included; a period across a year's end lists
// each year's folder.
TEST(FetchPlan, PeriodAcrossMonthsAndYears) {
  FakeServer server;
  server.Add(ArchiveYearFolder(Series::kOperational, 2015), "RW201512.tar.gz");
  server.Add(kYear2016, "RW201601.tar.gz");
  const FetchPlan plan = PlanFetch(Series::kOperational, sys_days{2015y / 12 / 31}, sys_days{2016y / 1 / 1},
                                   server.Lister(), kEmptyTree);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{ArchiveYearFolder(Series::kOperational, 2015) + "RW201512.tar.gz",
                                                   kYear2016 + "RW201601.tar.gz"}));
  EXPECT_EQ(server.listed.count(kRecent), 0u);  // no hourly folder needed
}

// A month's archive comes with the hours of the period in that month that
// the tree lacks, in order; of folders that list archives of many months
// only the period's are kept.
TEST(FetchPlan, ArchivesWithTheHoursTheTreeLacks) {
  FakeServer server;
  for (int month = 1; month <= 12; ++month) {
    server.Add(kYear2016, "RW2016" + std::string(month < 10 ? "0" : "") + std::to_string(month) + ".tar.gz");
  }
  const TreeHasHour tree = [](std::string_view hour) { return hour != "16063023" && hour.substr(4, 2) != "29"; };
  const FetchPlan plan =
      PlanFetch(Series::kOperational, sys_days{2016y / 6 / 29}, sys_days{2016y / 7 / 1}, server.Lister(), tree);
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files[0].month, (YearMonth{2016, 6}));
  std::vector<std::string> june;
  for (int h = 0; h < 24; ++h) june.push_back("160629" + std::string(h < 10 ? "0" : "") + std::to_string(h));
  june.push_back("16063023");
  EXPECT_EQ(plan.files[0].lacking, june);
  EXPECT_EQ(plan.files[1].month, (YearMonth{2016, 7}));
  EXPECT_TRUE(plan.files[1].lacking.empty());
  EXPECT_EQ(server.kept[kYear2016], 2u);
}

// A folder of the layout that the server lacks altogether is no month
// without products: the plan ends with it. A year's folder may be missing
// where the series' folder lists.
TEST(FetchPlan, MissingFoldersOfTheLayout) {
  FakeServer empty;
  FetchPlan plan =
      PlanFetch(Series::kOperational, sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, empty.Lister(), kEmptyTree);
  EXPECT_EQ(plan.missing_folder, std::string(kArchiveFolder));
  EXPECT_EQ(plan.missing_detail, "HTTP 404");
  EXPECT_TRUE(plan.files.empty() && plan.unpublished.empty());
  plan = PlanFetch(Series::kClimatology, sys_days{2016y / 6 / 1}, sys_days{2016y / 6 / 1}, empty.Lister(),
                   kEmptyTree);
  EXPECT_EQ(plan.missing_folder, std::string(kClimatologyFolder));

  FakeServer no_recent;
  no_recent.AddSeries();
  no_recent.Add(kFeed, Hourly("2612010050", ""));
  plan = PlanFetch(Series::kOperational, sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, no_recent.Lister(),
                   kEmptyTree);
  EXPECT_EQ(plan.missing_folder, kRecent);
  FakeServer no_feed;
  no_feed.AddSeries();
  no_feed.Add(kRecent, Hourly("2612010050", ""));
  plan = PlanFetch(Series::kOperational, sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, no_feed.Lister(),
                   kEmptyTree);
  EXPECT_EQ(plan.missing_folder, kFeed);
  // A server that answers every address with the same page of links (a
  // mistyped server's start page) has no such folders either.
  struct AnyPage {
    std::vector<ListedEntry> page{{"impressum.html", false, "", std::nullopt}, {"suche", true, "", std::nullopt}};
    ListFolder Lister() {
      return [this](const std::string&, const KeepEntry& keep) -> std::optional<std::vector<ListedEntry>> {
        std::vector<ListedEntry> kept;
        for (const ListedEntry& entry : page) {
          if (keep(entry.name, entry.folder)) kept.push_back(entry);
        }
        return kept;
      };
    }
  } soft;
  plan = PlanFetch(Series::kOperational, sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, soft.Lister(),
                   kEmptyTree);
  EXPECT_EQ(plan.missing_folder, std::string(kArchiveFolder));
  EXPECT_EQ(plan.missing_detail, kNotTheSeriesFolder);
  soft.page.push_back({"2016", true, "", std::nullopt});  // the series lists a year, no hourly folder lists files
  plan = PlanFetch(Series::kOperational, sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, soft.Lister(),
                   kEmptyTree);
  EXPECT_EQ(plan.missing_folder, kRecent);
  EXPECT_EQ(plan.missing_detail, kNotTheSeriesFolder);
  // Not needed, not asked for: the tree holds the day.
  const TreeHasHour full = [](std::string_view) { return true; };
  plan = PlanFetch(Series::kOperational, sys_days{2026y / 12 / 1}, sys_days{2026y / 12 / 1}, no_feed.Lister(), full);
  EXPECT_EQ(plan.missing_folder, "");
}

TEST(FetchPlan, ClimatologyInArchivesOnly) {
  FakeServer server;
  const std::string folder = ArchiveYearFolder(Series::kClimatology, 2016);
  server.Add(folder, "RW2017.002_201606.tar.gz");
  server.Add(folder, "RW201607.tar.gz");  // the other series
  server.Add(kRecent, Hourly("1607010050", ".gz"));
  const FetchPlan plan = PlanFetch(Series::kClimatology, sys_days{2016y / 6 / 1}, sys_days{2016y / 7 / 1},
                                   server.Lister(), kEmptyTree);
  EXPECT_EQ(Paths(plan), std::vector<std::string>{folder + "RW2017.002_201606.tar.gz"});
  EXPECT_EQ(plan.unpublished, (std::vector<YearMonth>{{2016, 7}}));
  EXPECT_EQ(server.listed.count(kRecent), 0u);
  // A month the tree holds whole is no gap.
  const TreeHasHour full = [](std::string_view) { return true; };
  EXPECT_TRUE(PlanFetch(Series::kClimatology, sys_days{2016y / 7 / 1}, sys_days{2016y / 7 / 1}, server.Lister(), full)
                  .unpublished.empty());
}

}  // namespace
}  // namespace pluv
