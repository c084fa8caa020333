/*
 * Turns the outcomes of a run into what the user sees: a report line per outcome that needs one,
 * counts that become the summary and the exit status, and a progress line on a terminal.
 * NamedSources::Judge takes outcomes in the order they come and may turn the end of a named file
 * into an error before it is counted and reported. Tally::Add only counts; SummaryLines formats
 * the counts afterwards. Progress keeps the last product count so Refresh can redraw it, and Clear
 * must come before a report line is written so the two do not run together. Byte amounts use the
 * German decimal comma through Megabytes.
 */
#include "pluvimport/report.h"

#include <algorithm>
#include <cstdio>

#include "common/printable_name.h"
#include "common/product_tree.h"
#include "common/progress_line.h"

namespace pluv {

namespace {

// Measured in bytes, not characters.
constexpr std::size_t kMaxMemberName = 256;
// Width of the right-aligned count column of the summary.
constexpr int kCountWidth = 7;
// Erases a terminal line from the cursor on.
constexpr std::string_view kEraseLine = "\x1b[K";


}  // namespace

// Cuts at byte 256 and, when that byte is a UTF-8 continuation byte (10xxxxxx), backs up to the
// lead byte of its character, which is then left out too. With "ü" and 600 x, byte 256 is an x, so
// "ü" and 254 x are kept. With 255 x and "üü", byte 256 is inside the first ü, so the cut moves to
// 255 and only the x remain before "…".
std::string MemberOrigin(const std::string& archive, const std::string& member) {
  // Archives may give their members names of any length; a report line
  // shows the start of it, not cut inside a character.
  if (member.size() <= kMaxMemberName) return archive + " > " + member;
  std::size_t cut = kMaxMemberName;
  while (cut > 0 && (static_cast<unsigned char>(member[cut]) & 0xC0) == 0x80) --cut;
  return archive + " > " + member.substr(0, cut) + "…";
}

// Names pass through PrintableName, so a newline in an archive member shows as \x0A and cannot
// start a false report line. A fetched file is reported only when it came whole.
std::string ReportLine(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::kError: {
      std::string line = "Fehler: " + PrintableName(outcome.origin) + ": " + outcome.problem.reason;
      if (!outcome.problem.detail.empty()) line += " (" + PrintableName(outcome.problem.detail) + ")";
      return line;
    }
    case Outcome::Kind::kConflict:
      return "Konflikt: " + PrintableName(outcome.origin) + ": " + PrintableName(outcome.path) +
             (outcome.other_series ? " liegt für diese Stunde schon aus einer anderen Reihe vor"
                                   : " liegt schon mit anderem Inhalt vor") +
             " und bleibt, wie es ist";
    case Outcome::Kind::kFetched:
      if (!outcome.fetched_whole) return "";
      return "geholt: " + PrintableName(outcome.origin) + " (" + Megabytes(outcome.fetched_bytes) + ")";
    case Outcome::Kind::kUnpublished:
      return "Nicht veröffentlicht: " + outcome.origin + " hat Stunden, die der Server nicht bereithält";
    default:
      return "";
  }
}

// position is this outcome's index among all judged. An end counts as complete when position
// equals source_end, the number of outcomes before it. read_until_ is one past the last outcome
// that was more than passed over, meaning any kind except kPassedOver, kFetched, kSealed,
// kUnpublished or kSourceEnd. It becomes an error when that lies at or before source_start.
// Example: written, end(0,1), passed over, end(2,3): read_until_ is 1, and 1 ≤ 2 turns the second
// end into kError.
Outcome NamedSources::Judge(Outcome outcome) {
  const std::uint64_t position = seen_++;
  if (outcome.kind == Outcome::Kind::kSourceEnd) {
    const bool all_came = position == outcome.source_end;
    if (all_came && read_until_ <= outcome.source_start) outcome.kind = Outcome::Kind::kError;
  } else if (outcome.kind != Outcome::Kind::kPassedOver && outcome.kind != Outcome::Kind::kFetched &&
             outcome.kind != Outcome::Kind::kSealed && outcome.kind != Outcome::Kind::kUnpublished) {
    read_until_ = position + 1;
  }
  return outcome;
}

// Ends, seals and unpublished months count nothing. Discarded products and fetched files return
// early, so the per-product counts below never see them.
void Tally::Add(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::kSourceEnd:
    case Outcome::Kind::kSealed:
    case Outcome::Kind::kUnpublished: return;
    case Outcome::Kind::kDiscarded: ++discarded_; return;
    case Outcome::Kind::kFetched:
      if (outcome.fetched_whole) AddFetched(outcome.fetched_bytes);
      return;
    case Outcome::Kind::kWritten: ++written_; break;
    case Outcome::Kind::kAlreadyThere: ++already_there_; break;
    case Outcome::Kind::kConflict: ++conflicts_; break;
    case Outcome::Kind::kPassedOver: ++passed_over_; break;
    case Outcome::Kind::kError: {
      ++errors_;
      // A linear search keeps the reasons in the order first met, which is the order of the
      // summary rows.
      auto it = std::find_if(errors_by_reason_.begin(), errors_by_reason_.end(),
                             [&](const auto& entry) { return entry.first == outcome.problem.reason; });
      if (it == errors_by_reason_.end()) {
        errors_by_reason_.emplace_back(outcome.problem.reason, 1);
      } else {
        ++it->second;
      }
      break;
    }
  }
  // HDF5 conversion, cropping, clipping and the minute are counted only for products that lie in
  // the tree; compression only for those written now.
  const bool placed = outcome.kind == Outcome::Kind::kWritten ||
                      outcome.kind == Outcome::Kind::kAlreadyThere;
  if (placed && outcome.from_hdf5) ++from_hdf5_;
  if (placed && outcome.cropped) ++cropped_;
  if (outcome.kind == Outcome::Kind::kWritten && outcome.compressed) ++compressed_;
  if (placed) clipped_ += outcome.clipped;
  if (placed) {
    if (!IsReadMinute(StampMinute(outcome.stamp))) ++other_minutes_;
  }
}

// Passed-over and discarded products are not counted here.
std::size_t Tally::ProductsDone() const { return written_ + already_there_ + conflicts_ + errors_; }

// Products passed over do not make the run fail.
int Tally::ExitStatus() const { return errors_ == 0 && conflicts_ == 0 && discarded_ == 0 ? 0 : 1; }

// Optional rows appear only when their count or flag is set. Labels are padded to the widest
// label, measured by Characters so "ü" counts once, and the count follows right-aligned in
// kCountWidth columns.
std::vector<std::string> Tally::SummaryLines() const {
  std::vector<std::pair<std::string, std::size_t>> rows = {
      {"  geschrieben:", written_},
  };
  if (compressed_ > 0) rows.emplace_back("    davon mit gzip komprimiert:", compressed_);
  rows.insert(rows.end(), {
      {"  schon vorhanden:", already_there_},
      {"  Konflikte (nicht überschrieben):", conflicts_},
      {"  Fehler:", errors_},
  });
  for (const auto& [reason, count] : errors_by_reason_) rows.emplace_back("    " + reason + ":", count);
  rows.insert(rows.end(), {
                              {"  übergangen (keine RW-Produkte):", passed_over_},
                              {"  aus HDF5 umgewandelt:", from_hdf5_},
                              {"  Werte auf 4095 begrenzt:", clipped_},
                              {"  aus 1100x 900 zugeschnitten:", cropped_},
                              {"  Produkte anderer Minuten als 50 und 45:", other_minutes_},
                          });
  if (discarded_ > 0) rows.emplace_back("  verworfen (Komprimierung beschädigt):", discarded_);
  if (abandoned_) rows.emplace_back("  nicht abgelegt (Ablage abgebrochen):", not_laid_);
  if (fetching_) rows.emplace_back("  geholt:", fetched_files_);
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, Characters(row.first));
  std::vector<std::string> lines = {"Zusammenfassung:"};
  for (const auto& [label, count] : rows) {
    char number[32];
    std::snprintf(number, sizeof number, "%*zu", kCountWidth, count);
    lines.push_back(label + std::string(width - Characters(label), ' ') + number);
  }
  // The fetched row is always added last, so it is the one extended here. Example: 87,654,321 and
  // 45,679 bytes give "      2 Dateien, 87,7 MB".
  if (fetching_) {
    lines.back() += fetched_files_ == 1 ? " Datei, " : " Dateien, ";
    lines.back() += Megabytes(fetched_bytes_);
  }
  if (other_minutes_ > 0) {
    lines.push_back("Die Zeitraum-Routinen lesen je Stunde nur das Produkt der Minute 50, sonst 45:");
    lines.push_back("die Produkte anderer Minuten liegen im Baum, werden aber nicht gelesen.");
  }
  if (abandoned_ && run_again_helps_) {
    lines.push_back("Die Ablage wurde abgebrochen: ein neuer Lauf mit denselben Quellen legt ab,");
    lines.push_back("was noch fehlt.");
  }
  return lines;
}

// Decimal megabytes (1e6 bytes). 87,654,321 bytes prints as "87.7 MB", and the dot becomes a
// comma: "87,7 MB".
std::string Megabytes(std::uint64_t bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  std::string line = text;
  std::replace(line.begin(), line.end(), '.', ',');
  return line;
}

// The rate is taken over the whole time since construction.
Progress::Progress(Console& console, bool on_terminal, std::chrono::milliseconds interval)
    : console_(console),
      on_terminal_(on_terminal),
      interval_(interval),
      start_(std::chrono::steady_clock::now()) {}

// done is stored even off a terminal so that Refresh can redraw it. After a Clear, shown_ is
// false, so the next Update draws at once regardless of the interval. The line begins with \r to
// overwrite the previous one in place.
void Progress::Update(std::size_t done) {
  done_ = done;
  if (!on_terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < interval_) return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char text[96];
  std::snprintf(text, sizeof text, "\r  %zu %s, %.1f Produkte/s", done,
                done == 1 ? "Produkt" : "Produkte", seconds > 0 ? done / seconds : 0.0);
  std::string line = text;
  std::replace(line.begin(), line.end(), '.', ',');  // the German decimal comma
  if (fetch_ != nullptr) {
    // Files, megabytes of those whose size is known, the rate, and the
    // time left at that rate.
    const double rate = seconds > 0 ? static_cast<double>(fetch_->bytes_done) / seconds : 0.0;
    line += "; Dateien " + std::to_string(fetch_->files_done) + "/" + std::to_string(fetch_->files) + ", " +
            Megabytes(fetch_->bytes_done);
    if (fetch_->bytes_known > fetch_->bytes_done) line += " von " + Megabytes(fetch_->bytes_known);
    line += ", " + Megabytes(static_cast<std::uint64_t>(rate)) + "/s";
    if (rate > 0 && fetch_->bytes_known > fetch_->bytes_done) {
      const auto left = static_cast<long>(static_cast<double>(fetch_->bytes_known - fetch_->bytes_done) / rate);
      line += ", noch " + DurationText(std::chrono::seconds(left));
    }
  }
  // Erasing to the end of the line removes what is left of a longer earlier line.
  console_.Write(line + std::string(kEraseLine));
  shown_ = true;
}

// Leaves the cursor at column 0 of an empty line, where the next report line starts.
void Progress::Clear() {
  if (!shown_) return;
  std::string erase = "\r";
  erase += kEraseLine;
  console_.Write(erase);
  shown_ = false;
}

}  // namespace pluv
