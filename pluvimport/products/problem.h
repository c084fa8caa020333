// Why something found in a source was not laid into the tree: a reason for
// the summary, one of a small fixed set, and the detail for its report line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace pluv {

// The reasons, as the summary counts them.
inline constexpr std::string_view kNotReadable = "nicht lesbar";
inline constexpr std::string_view kNoRwProduct = "kein RW-Produkt";
inline constexpr std::string_view kNotComposite = "kein RW-Komposit";
inline constexpr std::string_view kIncomplete = "unvollständig";
inline constexpr std::string_view kTooLong = "länger als ein RW-Produkt";
inline constexpr std::string_view kNoHeaderEnd = "Kopf ohne Byte 3";
inline constexpr std::string_view kWrongGrid = "kein Raster 900x 900";
inline constexpr std::string_view kLengthMismatch = "Länge im Kopf (BY) widerspricht der Datei";
inline constexpr std::string_view kBadTime = "Zeitangabe ungültig";
inline constexpr std::string_view kTimeMismatch = "Zeit im Namen und im Produkt verschieden";
inline constexpr std::string_view kDamagedCompression = "Komprimierung beschädigt";
inline constexpr std::string_view kDamagedArchive = "Archiv beschädigt";
inline constexpr std::string_view kUnsafePath = "Pfad im Archiv zeigt aus dem Archiv heraus";
inline constexpr std::string_view kLinkMember = "Verknüpfung im Archiv";
inline constexpr std::string_view kTooLarge = "größer als ein Produkt sein kann";
inline constexpr std::string_view kTooDeep = "zu tief verschachtelt";
inline constexpr std::string_view kNotFound = "Quelle nicht gefunden";
inline constexpr std::string_view kNoteNotKept = "Notiz nicht abgelegt";

// A reason and its detail ("" when the reason says it all).
struct Problem {
  std::string reason;
  std::string detail;
};

// A source or member that cannot be read on: thrown by the layers that read
// sources, caught where the source or member is reported.
class SourceError {
 public:
  SourceError(std::string_view reason, std::string detail = {})
      : problem_{std::string(reason), std::move(detail)} {}
  const Problem& problem() const { return problem_; }

  // Where it happened: the source, and the members inside it ("" until known).
  const std::string& origin() const { return origin_; }
  void set_origin(std::string origin) { origin_ = std::move(origin); }

  // True when the archives around it cannot be read on either: reading past
  // the rest would mean inflating without bound.
  bool ends_archive() const { return ends_archive_; }
  SourceError& EndingArchive() {
    ends_archive_ = true;
    return *this;
  }

 private:
  Problem problem_;
  std::string origin_;
  bool ends_archive_ = false;
};

}  // namespace pluv
