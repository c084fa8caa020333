// Brings files from web servers into the tree as they download: the
// addresses the user names (a file, or a folder: every file its listing
// names) and a period of either series from the weather service's
// open-data server, fetching only what the tree lacks or what changed on
// the server since it was fetched.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/period.h"
#include "pluvimport/fetch/catalog.h"
#include "pluvimport/fetch/fetched.h"
#include "pluvimport/fetch/http.h"
#include "pluvimport/fetch/plan.h"
#include "pluvimport/importer.h"
#include "pluvimport/report.h"
#include "pluvimport/tree/target_tree.h"

namespace pluv {

// True for a source that is a web address (http:// or https://).
bool IsWebAddress(std::string_view source);

// A period of a series from a server (--von, --bis, --reihe, --server).
struct PeriodRequest {
  Series series = Series::kOperational;
  Date first, last;
  std::string server{kDefaultServer};  // ends with "/"
};

// The largest file fetched: a folder's listing, an hourly file (and
// whatever is named like one), anything else.
inline constexpr std::uint64_t kMaxListingBytes = 32 << 20;
inline constexpr std::uint64_t kMaxHourlyFileBytes = 64 << 20;
inline constexpr std::uint64_t kMaxFetchedFileBytes = std::uint64_t{64} << 30;
// The most entries kept of a folder's listing.
inline constexpr std::size_t kMaxListedEntries = 200'000;
// What is read of a file after the import is done with it, to see it end
// (a tar's last record may be 4 MiB of zeros, written with -b 8192).
inline constexpr std::uint64_t kMaxDrainBytes = 16 << 20;
// A server on which this many files in a row failed for reasons that may
// pass (busy, broken connections) is given up for the run.
inline constexpr int kTemporaryFailuresToGiveUp = 3;

class Fetching {
 public:
  // At most `connections` transfers at once.
  Fetching(HttpClient& http, Importer& importer, TargetTree& tree, std::string data_path, int connections,
           Progress& progress);
  // The progress line and the client no longer look at this.
  ~Fetching();
  Fetching(const Fetching&) = delete;
  Fetching& operator=(const Fetching&) = delete;

  // The file or folder (ending with "/") at `address`.
  void FetchAddress(const std::string& address);
  // Every hour of the period that the tree lacks, every archive that
  // changed; lines for months the server does not hold whole, before.
  // Returns those lines.
  std::vector<std::string> PlanPeriod(const PeriodRequest& request);
  void FetchPlanned();

  // What follows from `outcome`, each of the run's outcomes in order once
  // it is counted: at the end of an archive of the period fetched whole, its
  // note (what it held lies durably in the tree by then) and its month's
  // line when hours of the period are still missing. Returns the outcomes
  // to report and count after it.
  std::vector<Outcome> Settle(const Outcome& outcome);

 private:
  struct File {
    std::string address;
    std::string name;  // its file name
    std::uint64_t limit = kMaxFetchedFileBytes;
    bool named = false;  // named by the user: an error when it holds no product
    std::optional<std::uint64_t> size;
    std::string note_name;  // an archive of the period: its note's name
    // Fetched only when the server's copy is no longer this one.
    std::optional<ServerCopy> unless_same;
  };
  // An archive of the period: its month, the hours of the period in it
  // that the tree lacked, and once fetched whole what its server said.
  struct PlannedArchive {
    YearMonth month;
    std::vector<std::string> lacking;
    std::string listed;  // what its folder's listing said of it
    std::optional<ServerCopy> fetched;  // read whole: what its server said of it
    bool noted = false;                 // and known whole: to be noted
  };
  // Keeps the note of `planned`, read whole as `fetched` told, with the
  // hours of its month that it held; the error when it cannot be kept.
  std::optional<Outcome> KeepNote(const Outcome& fetched, const PlannedArchive& planned);
  // The line of `month` when the tree lacks an hour of `hours` still.
  std::optional<Outcome> UnpublishedLine(const YearMonth& month, const std::vector<std::string>& hours) const;

  static File FileAt(std::string address, std::string name);
  void FetchFiles(const std::vector<File>& files);
  // The folder's entries that `keep` keeps; none for HTTP 404. Throws
  // SourceError naming the folder when it cannot be read.
  std::optional<std::vector<ListedEntry>> ListFolder(const std::string& address, const KeepEntry& keep);
  // True when the tree holds a product of the hour JJMMTTHH.
  bool TreeHasHour(std::string_view hour) const;

  HttpClient& http_;
  Importer& importer_;
  TargetTree& tree_;
  const std::string data_path_;
  const int connections_;
  Progress& progress_;
  FetchProgress counts_;
  std::vector<File> planned_;
  std::map<std::string, PlannedArchive> archives_;  // by note name
  // Files in a row that failed for a passing reason, by server.
  std::map<std::string, int> failing_in_a_row_;
  // Settle(): the outcomes seen, the files being read, and the hours of
  // the products among the outcomes of those files.
  std::uint64_t settled_ = 0;
  int files_open_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> held_;
  std::set<std::string> failed_files_;  // origins of the files being read that failed
};

// `name` as a part of a web address: all but letters, digits and "-._~" as %XX.
std::string EscapedName(std::string_view name);

}  // namespace pluv
