#include "pluvimport/fetching.h"

#include <deque>
#include <memory>

#include "common/product_tree.h"
#include "pluvimport/fetch/fetched.h"
#include "pluvimport/fetch/web_text.h"
#include "pluvimport/sources/source_files.h"

namespace pluv {

namespace {

// The file name at the end of a web address (without query or fragment).
std::string NameOfAddress(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  while (address.ends_with('/')) address.remove_suffix(1);
  const std::size_t slash = address.rfind('/');
  return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

std::string MonthText(const YearMonth& month) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%04d", month.month, month.year);
  return text;
}

}  // namespace

bool IsWebAddress(std::string_view source) {
  return StartsWithNoCase(source, "http://") || StartsWithNoCase(source, "https://");
}

std::string EscapedName(std::string_view name) { return PercentEncoded(name, "-._~"); }

Fetching::Fetching(HttpClient& http, Importer& importer, TargetTree& tree, std::string data_path, int connections,
                   Progress& progress)
    : http_(http),
      importer_(importer),
      tree_(tree),
      data_path_(std::move(data_path)),
      connections_(connections),
      progress_(progress) {
  progress_.ShowFetching(&counts_);
  http_.OnPump([this] {
    counts_.bytes_done = http_.received();
    progress_.Refresh();
  });
}

Fetching::~Fetching() {
  progress_.ShowFetching(nullptr);
  http_.OnPump({});
}

std::optional<std::vector<ListedEntry>> Fetching::ListFolder(const std::string& address) {
  try {
    const std::optional<std::string> page = http_.GetText(address, kMaxListingBytes);
    if (!page) return std::nullopt;
    if (!LooksLikeListing(*page)) throw SourceError(kFetchFailed, "keine Verzeichnisseite");
    return ParseListing(*page);
  } catch (SourceError& e) {
    if (e.origin().empty()) e.set_origin(address);
    throw;
  }
}

Fetching::File Fetching::FileAt(std::string address, std::string name) {
  File file;
  file.address = std::move(address);
  file.name = std::move(name);
  return file;
}

bool Fetching::TreeHasHour(std::string_view hour) const {
  for (std::string_view minute : kReadMinutes) {
    const std::string stamp = std::string(hour) + std::string(minute);
    const std::string path = ProductFolder(data_path_, stamp) + ProductFileName(stamp);
    for (const std::string& name : {path, path + ".gz"}) {
      EntryKind kind;
      if (ExamineEntry(name, &kind) == 0 && kind == EntryKind::kFile) return true;
    }
  }
  return false;
}

void Fetching::FetchAddress(const std::string& address) {
  if (!address.ends_with('/')) {
    File file = FileAt(address, NameOfAddress(address));
    file.named = true;
    FetchFiles({file});
    return;
  }
  std::optional<std::vector<ListedEntry>> entries;
  try {
    entries = ListFolder(address);
    if (!entries) throw SourceError(kFetchFailed, HttpStatusDetail(404));
  } catch (const SourceError& e) {
    importer_.ReportFailure(address, e.problem());
    return;
  }
  std::vector<File> files;
  for (const ListedEntry& entry : *entries) {
    if (entry.folder) continue;
    File file = FileAt(address + EscapedName(entry.name), entry.name);
    file.size = entry.size;
    files.push_back(std::move(file));
  }
  FetchFiles(files);
}

std::vector<std::string> Fetching::PlanPeriod(const PeriodRequest& request) {
  planned_.clear();
  FetchPlan plan;
  try {
    plan = PlanFetch(
        request.series, request.first, request.last,
        [&](const std::string& folder) { return ListFolder(request.server + folder); },
        [&](std::string_view hour) { return TreeHasHour(hour); });
  } catch (const SourceError& e) {
    importer_.ReportFailure(e.origin(), e.problem());
    return {};
  }
  std::vector<std::string> lines;
  for (const YearMonth& month : plan.unpublished) {
    lines.push_back("Nicht veröffentlicht: " + MonthText(month) + " hat Stunden, die der Server nicht bereithält");
  }
  for (const PlannedFile& planned : plan.files) {
    File file = FileAt(request.server + planned.path, NameOfAddress(planned.path));
    file.size = planned.size;
    file.listed = planned.details;
    if (planned.kind == PlannedFile::Kind::kHourly) {
      file.limit = kMaxHourlyFileBytes;
    } else {
      // An archive fetched before is fetched again only when the server's
      // copy changed since.
      file.note_name = FetchedNoteName(planned.path);
      const std::optional<std::string> note = tree_.Note(file.note_name);
      const std::optional<ServerCopy> before = note ? ReadFetchedNote(*note) : std::nullopt;
      if (before && SameServerCopy(*before, ServerCopy{planned.details, "", ""})) continue;
    }
    planned_.push_back(std::move(file));
  }
  return lines;
}

void Fetching::FetchPlanned() { FetchFiles(planned_); }

void Fetching::FetchFiles(const std::vector<File>& files) {
  counts_.files += files.size();
  for (const File& file : files) counts_.bytes_known += file.size.value_or(0);
  // The transfers begun, in the order of the files; the first is read.
  std::deque<std::unique_ptr<Download>> begun;
  std::size_t next = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    while (next < files.size() && begun.size() < static_cast<std::size_t>(connections_)) {
      begun.push_back(http_.Start(files[next].address, files[next].limit, files[next].size));
      ++next;
    }
    std::unique_ptr<Download> download = std::move(begun.front());
    begun.pop_front();
    const File& file = files[index];
    // Read whole: no failure of the transfer or of the archive ended it early.
    const bool read_whole = importer_.ImportFetched(*download, file.address, file.name,
                                                    file.size ? std::int64_t(*file.size) : -1, file.named);
    if (!download->failed()) {
      try {
        download->DrainRest();
      } catch (const SourceError& e) {
        importer_.ReportFailure(file.address, e.problem());
      }
    }
    counts_.bytes_done = http_.received();
    if (!download->complete()) continue;
    ++counts_.files_done;
    Outcome fetched;
    fetched.kind = Outcome::Kind::kFetched;
    fetched.origin = file.address;
    fetched.fetched_bytes = download->bytes();
    if (!file.note_name.empty() && read_whole) {
      ServerCopy copy = download->copy();
      copy.details = file.listed;
      fetched.note_name = file.note_name;
      fetched.note_text = FetchedNoteText(copy);
    }
    importer_.Tell(std::move(fetched));
  }
}

}  // namespace pluv
