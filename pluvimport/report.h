// What pluvimport tells: a line for every product it could not lay into the
// tree, a progress line on a terminal, and the summary at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/printable_name.h"
#include "pluvimport/products/problem.h"

namespace pluv {

class HeldProduct;

// A checksum that covers the bytes of a product taken from compressed data
// as it was read: that of member `member` (a gzip member, a bzip2 stream) of
// the decompression `stream` of the run.
struct Seal {
  std::uint64_t stream = 0, member = 0;
};

// What became of one thing found in the sources.
struct Outcome {
  enum class Kind {
    kWritten,
    kAlreadyThere,
    kConflict,
    kError,
    kPassedOver,
    kSourceEnd,  // the end of a file the user named (NamedSources judges it)
    kFetched,    // the end of a file fetched from a server (origin: its address)
    kUnpublished,  // a month with hours of the period that no folder of the server holds (origin: MM.JJJJ)
    kSealed,     // seals[0]: its checksums held (`seal_held`), or it and all after it failed
    kDiscarded,  // a product whose covering checksums failed: not laid
  };
  Kind kind = Kind::kPassedOver;
  std::string origin;       // the source, and the members inside it
  std::string path;         // kWritten, kAlreadyThere, kConflict: its place in the tree
  std::string stamp;        // YYMMDDHHmm, when known
  Problem problem;          // kError
  bool from_hdf5 = false;   // converted from the ODIM_H5 form
  bool cropped = false;     // cut from the climatology's 1100 x 900 grid
  bool compressed = false;  // kWritten: laid compressed with gzip
  bool other_series = false;  // kConflict: the hour holds a product of another series
  std::size_t clipped = 0;  // values cut to 4095 in the conversion
  // kSourceEnd: how many outcomes came before the file's first, and before this one.
  std::uint64_t source_start = 0, source_end = 0;
  // kFetched: whether every byte came, how many, and the name of the note
  // to keep of it once what it held is laid ("" none); the outcomes of what
  // it held begin after `source_start` outcomes.
  bool fetched_whole = false;
  std::uint64_t fetched_bytes = 0;
  std::string note_name;
  // A product taken from compressed data: the checksums that cover it, and
  // (kWritten) the product written and held until they hold.
  std::vector<Seal> seals;
  std::shared_ptr<HeldProduct> held;
  bool seal_held = false;  // kSealed
};

// Judges the files the user named: the end of one (kSourceEnd) becomes the
// error it carries when none of its outcomes was more than passed over. A
// file some of whose outcomes never came (the tree failed, the rest of the
// run was dropped) is not judged.
class NamedSources {
 public:
  // `outcome`, as it is to be counted and reported; outcomes come in order.
  Outcome Judge(Outcome outcome);

 private:
  std::uint64_t seen_ = 0;       // outcomes judged so far
  std::uint64_t read_until_ = 0;  // the outcomes up to the last more than passed over
};

// How the members of an archive are named in a report: "archive > member".
std::string MemberOrigin(const std::string& archive, const std::string& member);

// The report line of `outcome`; "" for outcomes that need none.
std::string ReportLine(const Outcome& outcome);

// The counts of a run.
class Tally {
 public:
  void Add(const Outcome& outcome);
  // Products written or found already there, and those that failed.
  std::size_t ProductsDone() const;
  // 0 when everything found was written or already there, else 1.
  int ExitStatus() const;
  // After the tree failed: `count` products found were not laid into it;
  // `run_again_helps` when a new run would lay them.
  void SetNotLaid(std::size_t count, bool run_again_helps = true) {
    not_laid_ = count;
    abandoned_ = true;
    run_again_helps_ = run_again_helps;
  }
  // The run fetches from a server: the summary says what came.
  void SetFetching() { fetching_ = true; }
  // A file of `bytes` bytes was fetched whole.
  void AddFetched(std::uint64_t bytes) {
    ++fetched_files_;
    fetched_bytes_ += bytes;
  }
  // The lines of the summary.
  std::vector<std::string> SummaryLines() const;

 private:
  std::size_t written_ = 0, already_there_ = 0, conflicts_ = 0, errors_ = 0, passed_over_ = 0, discarded_ = 0;
  std::size_t from_hdf5_ = 0, clipped_ = 0, cropped_ = 0, other_minutes_ = 0, not_laid_ = 0;
  std::size_t compressed_ = 0;  // of written_
  bool abandoned_ = false;
  bool run_again_helps_ = true;
  bool fetching_ = false;
  std::size_t fetched_files_ = 0;
  std::uint64_t fetched_bytes_ = 0;
  std::vector<std::pair<std::string, std::size_t>> errors_by_reason_;  // in order of first meeting
};

// Megabytes with one decimal and the German decimal comma: "12,3 MB".
std::string Megabytes(std::uint64_t bytes);

// How far the fetching of files has come, for the progress line.
struct FetchProgress {
  std::size_t files_done = 0, files = 0;
  std::uint64_t bytes_done = 0, bytes_known = 0;  // of the files whose size is known
};

// One line on a terminal that tells how far the run has come, rewritten in place.
class Progress {
 public:
  // Shows the line at most once every `interval`.
  Progress(Console& console, bool on_terminal,
           std::chrono::milliseconds interval = std::chrono::milliseconds(200));
  // Shows `done` products, at most a few times a second.
  void Update(std::size_t done);
  // The line tells of fetching too, from `fetch` (which outlives it).
  void ShowFetching(const FetchProgress* fetch) { fetch_ = fetch; }
  // Shows the line anew with the products done so far (while bytes arrive).
  void Refresh() { Update(done_); }
  // Removes the line, so that a report line can take its place.
  void Clear();

 private:
  Console& console_;
  const bool on_terminal_;
  const std::chrono::milliseconds interval_;
  bool shown_ = false;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  const FetchProgress* fetch_ = nullptr;
  std::size_t done_ = 0;
};

}  // namespace pluv
