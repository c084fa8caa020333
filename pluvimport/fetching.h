// Brings files from web servers into the tree as they download: the
// addresses the user names (a file, or a folder: every file its listing
// names) and a period of either series from the weather service's
// open-data server, fetching only what the tree lacks or what changed on
// the server since it was fetched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/period.h"
#include "pluvimport/fetch/catalog.h"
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

// The largest file fetched: a folder's listing, an hourly file, anything else.
inline constexpr std::uint64_t kMaxListingBytes = 32 << 20;
inline constexpr std::uint64_t kMaxHourlyFileBytes = 64 << 20;
inline constexpr std::uint64_t kMaxFetchedFileBytes = std::uint64_t{64} << 30;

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

 private:
  struct File {
    std::string address;
    std::string name;  // its file name
    std::uint64_t limit = kMaxFetchedFileBytes;
    bool named = false;  // named by the user: an error when it holds no product
    std::optional<std::uint64_t> size;
    std::string listed;     // what its folder's listing said (for the note)
    std::string note_name;  // "" : none kept
  };

  static File FileAt(std::string address, std::string name);
  void FetchFiles(const std::vector<File>& files);
  // The folder's entries; throws SourceError naming it when it cannot be read.
  std::optional<std::vector<ListedEntry>> ListFolder(const std::string& address);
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
};

// `name` as a part of a web address: all but letters, digits and "-._~" as %XX.
std::string EscapedName(std::string_view name);

}  // namespace pluv
