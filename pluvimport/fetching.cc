#include "pluvimport/fetching.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "common/product_tree.h"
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

// The largest file that a file named `name` may be: an hourly product's
// name, of any form, promises a small file.
std::uint64_t LimitForName(std::string_view name) {
  return HourlyFileOf(name) || NamedLikeProduct(name) ? kMaxHourlyFileBytes : kMaxFetchedFileBytes;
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

std::optional<std::vector<ListedEntry>> Fetching::ListFolder(const std::string& address, const KeepEntry& keep) {
  try {
    const std::optional<std::string> page = http_.GetText(address, kMaxListingBytes);
    if (!page) return std::nullopt;
    if (!LooksLikeListing(*page)) throw SourceError(kFetchFailed, "keine Verzeichnisseite");
    std::optional<std::vector<ListedEntry>> entries = ParseListing(*page, keep, kMaxListedEntries);
    if (!entries) throw SourceError(kFetchFailed, "mehr als " + std::to_string(kMaxListedEntries) + " Einträge");
    return entries;
  } catch (SourceError& e) {
    if (e.origin().empty()) e.set_origin(ShownAddress(address));
    throw;
  }
}

Fetching::File Fetching::FileAt(std::string address, std::string name) {
  File file;
  file.address = std::move(address);
  file.name = std::move(name);
  file.limit = LimitForName(file.name);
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
    entries = ListFolder(address, [](std::string_view, bool folder) { return !folder; });
    if (!entries) throw SourceError(kFetchFailed, HttpStatusDetail(404));
  } catch (const SourceError& e) {
    importer_.ReportFailure(ShownAddress(address), e.problem());
    return;
  }
  std::vector<File> files;
  for (const ListedEntry& entry : *entries) {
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
        [&](const std::string& folder, const KeepEntry& keep) { return ListFolder(request.server + folder, keep); },
        [&](std::string_view hour) { return TreeHasHour(hour); });
  } catch (const SourceError& e) {
    importer_.ReportFailure(e.origin(), e.problem());
    return {};
  }
  if (!plan.missing_folder.empty()) {
    // The server has no such series where it should be: no month of it is
    // published there.
    importer_.ReportFailure(ShownAddress(request.server + plan.missing_folder),
                            {std::string(kFetchFailed), plan.missing_detail});
    return {};
  }
  std::vector<YearMonth> unpublished = plan.unpublished;
  for (const PlannedFile& planned : plan.files) {
    File file = FileAt(request.server + planned.path, NameOfAddress(planned.path));
    file.size = planned.size;
    file.named = true;  // each is to hold products: a page in its place is an error
    if (planned.kind == PlannedFile::Kind::kArchive) {
      // An archive fetched before is fetched again when it changed on the
      // server since, or when it held an hour that the tree lacks now.
      file.note_name = FetchedNoteName(planned.path);
      const std::optional<std::string> note = tree_.Note(file.note_name);
      const std::optional<FetchedNote> before = note ? ReadFetchedNote(*note) : std::nullopt;
      if (!ArchiveToFetch(before, planned.details, planned.lacking)) {
        // The listing says it is the copy noted, and the hours the tree
        // lacks are none of its. A copy replaced within the same minute,
        // of the same size, is told by the server itself: asked once a run.
        if (!before || (before->copy.etag.empty() && before->copy.last_modified.empty())) {
          if (!planned.lacking.empty()) unpublished.push_back(planned.month);
          continue;
        }
        file.unless_same = before->copy;
      }
      archives_[file.note_name] = PlannedArchive{planned.month, planned.lacking, planned.details, std::nullopt, false};
    }
    planned_.push_back(std::move(file));
  }
  std::sort(unpublished.begin(), unpublished.end());
  unpublished.erase(std::unique(unpublished.begin(), unpublished.end()), unpublished.end());
  std::vector<std::string> lines;
  for (const YearMonth& month : unpublished) {
    Outcome line;
    line.kind = Outcome::Kind::kUnpublished;
    line.origin = MonthText(month);
    lines.push_back(ReportLine(line));
  }
  return lines;
}

void Fetching::FetchPlanned() { FetchFiles(planned_); }

void Fetching::FetchFiles(const std::vector<File>& files) {
  counts_.files += files.size();
  for (const File& file : files) counts_.bytes_known += file.size.value_or(0);
  const auto given_up = [&](const File& file) {
    const auto at = failing_in_a_row_.find(ServerOf(file.address));
    return at != failing_in_a_row_.end() && at->second >= kTemporaryFailuresToGiveUp;
  };
  // The transfers begun, in the order of the files (none for a file of a
  // server given up); the first is read.
  std::deque<std::unique_ptr<Download>> begun;
  std::size_t next = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    while (next < files.size() && begun.size() < static_cast<std::size_t>(connections_)) {
      const File& ahead = files[next++];
      begun.push_back(given_up(ahead) ? nullptr
                                      : http_.Start(ahead.address, ahead.limit, ahead.size, ahead.unless_same));
    }
    std::unique_ptr<Download> download = std::move(begun.front());
    begun.pop_front();
    const File& file = files[index];
    const std::string shown = ShownAddress(file.address);
    if (given_up(file)) {
      // Its server failed too often in a row: each file left is named once.
      importer_.ReportFailure(shown, {std::string(kFetchFailed),
                                      "Server aufgegeben: " + std::to_string(kTemporaryFailuresToGiveUp) +
                                          " Dateien in Folge vorübergehend gescheitert"});
      ++counts_.files_done;
      continue;
    }
    if (file.unless_same) {
      // An archive asked about: unchanged, it is not fetched.
      bool unchanged = false;
      try {
        download->WaitForAnswer();
        unchanged = download->not_modified();
      } catch (const SourceError&) {
        // Read below, where its failure is reported.
      }
      if (unchanged) {
        ++counts_.files_done;
        const auto archive = archives_.find(file.note_name);
        if (archive != archives_.end()) {
          if (std::optional<Outcome> line = UnpublishedLine(archive->second.month, archive->second.lacking)) {
            importer_.Tell(std::move(*line));
          }
          archives_.erase(archive);
        }
        continue;
      }
    }
    ++files_open_;
    const std::uint64_t start = importer_.submitted();
    // Read whole: no failure of the transfer or of the archive ended it early.
    bool read_whole = importer_.ImportFetched(*download, shown, file.name,
                                              file.size ? std::int64_t(*file.size) : -1, file.named);
    // The import is done with it: what follows is read only to see the file
    // end, and not for long; nothing of a file whose reading failed.
    if (read_whole && !download->failed()) {
      try {
        if (!download->DrainRest(kMaxDrainBytes)) {
          read_whole = false;
          if (!file.note_name.empty()) {
            importer_.ReportFailure(shown, {std::string(kFetchFailed), "mehr Daten als das Archiv hält"});
          }
        }
      } catch (const SourceError& e) {
        importer_.ReportFailure(shown, e.problem());
      }
    }
    counts_.bytes_done = http_.received();
    int& in_a_row = failing_in_a_row_[ServerOf(file.address)];
    if (download->failed_temporarily()) {
      ++in_a_row;
    } else if (download->complete()) {
      in_a_row = 0;
    }
    ++counts_.files_done;
    Outcome fetched;
    fetched.kind = Outcome::Kind::kFetched;
    fetched.origin = shown;
    fetched.fetched_whole = download->complete();
    fetched.fetched_bytes = download->bytes();
    fetched.source_start = start;
    fetched.note_name = file.note_name;
    const auto archive = archives_.find(file.note_name);
    if (archive != archives_.end() && fetched.fetched_whole && read_whole) {
      ServerCopy copy = download->copy();
      copy.details = archive->second.listed;
      archive->second.fetched = copy;
      // Noted only when it surely came whole: a body that ended with its
      // connection, of a size that nothing gave, may have been cut.
      archive->second.noted = download->size_known();
    }
    importer_.Tell(std::move(fetched));
  }
}

std::optional<Outcome> Fetching::UnpublishedLine(const YearMonth& month, const std::vector<std::string>& hours) const {
  for (const std::string& hour : hours) {
    if (TreeHasHour(hour)) continue;
    Outcome line;
    line.kind = Outcome::Kind::kUnpublished;
    line.origin = MonthText(month);
    return line;
  }
  return std::nullopt;
}

std::optional<Outcome> Fetching::KeepNote(const Outcome& fetched, const PlannedArchive& planned) {
  // The hours of its month that it held.
  char month_stamp[8];
  std::snprintf(month_stamp, sizeof month_stamp, "%02d%02d", planned.month.year % 100, planned.month.month);
  FetchedNote note{*planned.fetched, std::vector<std::string>()};
  for (const auto& [at, hour] : held_) {
    if (at >= fetched.source_start && hour.starts_with(month_stamp)) note.hours->push_back(hour);
  }
  std::sort(note.hours->begin(), note.hours->end());
  note.hours->erase(std::unique(note.hours->begin(), note.hours->end()), note.hours->end());
  try {
    tree_.Finish();
    tree_.KeepNote(fetched.note_name, FetchedNoteText(note));
  } catch (const SourceError& e) {
    Outcome failure;
    failure.kind = Outcome::Kind::kError;
    failure.origin = e.origin();
    failure.problem = e.problem();
    return failure;
  }
  return std::nullopt;
}

std::vector<Outcome> Fetching::Settle(const Outcome& outcome) {
  const std::uint64_t position = settled_++;
  std::vector<Outcome> more;
  switch (outcome.kind) {
    case Outcome::Kind::kWritten:
    case Outcome::Kind::kAlreadyThere:
    case Outcome::Kind::kConflict:
      if (files_open_ > 0 && ValidStamp(outcome.stamp) && IsReadMinute(StampMinute(outcome.stamp))) {
        held_.emplace_back(position, std::string(StampHour(outcome.stamp)));
      }
      break;
    case Outcome::Kind::kError:
      // The file itself failed (not a member of it): it is not noted.
      if (files_open_ > 0) failed_files_.insert(outcome.origin);
      break;
    case Outcome::Kind::kFetched: {
      --files_open_;
      const auto archive = archives_.find(outcome.note_name);
      const bool failed = failed_files_.count(outcome.origin) != 0;
      if (archive != archives_.end() && archive->second.fetched && !failed) {
        const PlannedArchive& planned = archive->second;
        if (planned.noted) {
          if (std::optional<Outcome> failure = KeepNote(outcome, planned)) more.push_back(std::move(*failure));
        }
        // The hours of the period that it did not bring, nor anything else.
        if (std::optional<Outcome> line = UnpublishedLine(planned.month, planned.lacking)) {
          more.push_back(std::move(*line));
        }
      }
      if (archive != archives_.end()) archives_.erase(archive);
      held_.clear();
      failed_files_.clear();
      break;
    }
    default:
      break;
  }
  return more;
}

}  // namespace pluv
