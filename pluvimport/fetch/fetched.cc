/*
 * Writes and reads the note kept for each archive fetched whole. The note is plain lines: a kind
 * line, then one line for each of the three server fields, and optionally a last line of hours.
 * Reading accepts only text in exactly that layout and returns none otherwise. ArchiveToFetch
 * compares a read note with the listing's current details and the lacking hours to decide whether
 * to fetch again, using SameServerCopy, which counts copies as the same only when some field is
 * known in both.
 */
#include "pluvimport/fetch/fetched.h"

#include <algorithm>
#include <array>

#include "pluvimport/fetch/web_text.h"

namespace pluv {

namespace {

// The first line of every such note, then one line a field.
constexpr std::string_view kNoteKind = "pluvimport: geholt";
constexpr std::string_view kDetailsField = "Liste: ";
constexpr std::string_view kLastModifiedField = "Last-Modified: ";
constexpr std::string_view kEtagField = "ETag: ";
constexpr std::string_view kHoursField = "Stunden:";

// `text` as one line: control characters, which a server may send anything
// of, as blanks.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // A value such as "a\nb" becomes "a b", so that a server value cannot split into extra lines
    // and stop the note from reading back.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

// The next line of `text` (without its "\n"), taken off `text`; none at the end.
std::optional<std::string_view> TakeLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  // A last line without its "\n" gives none, so a note cut short by even its final newline does
  // not read.
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

}  // namespace

// The path's "/" is encoded too, so that "a/b" and "a%2Fb" give different names.
std::string FetchedNoteName(std::string_view path) { return PercentEncoded(path, "._-"); }

std::string FetchedNoteText(const FetchedNote& note) {
  const ServerCopy& copy = note.copy;
  std::string text(kNoteKind);
  text += '\n';
  // This order must match the order in which ReadFetchedNote expects the fields.
  for (const auto& [field, value] : {std::pair{kDetailsField, &copy.details},
                                     std::pair{kLastModifiedField, &copy.last_modified},
                                     std::pair{kEtagField, &copy.etag}}) {
    text.append(field).append(OneLine(*value)).append("\n");
  }
  if (note.hours) {
    text += kHoursField;
    for (const std::string& hour : *note.hours) text.append(" ").append(OneLine(hour));
    text += "\n";
  }
  return text;
}

std::optional<FetchedNote> ReadFetchedNote(std::string_view text) {
  // A text that is empty or starts with another line compares unequal to the kind, so it gives
  // none.
  if (TakeLine(text) != kNoteKind) return std::nullopt;
  FetchedNote note;
  ServerCopy& copy = note.copy;
  const std::array<std::pair<std::string_view, std::string*>, 3> fields = {{
      {kDetailsField, &copy.details},
      {kLastModifiedField, &copy.last_modified},
      {kEtagField, &copy.etag},
  }};
  for (const auto& [field, value] : fields) {
    const std::optional<std::string_view> line = TakeLine(text);
    if (!line || !line->starts_with(field)) return std::nullopt;
    *value = std::string(line->substr(field.size()));
  }
  // A note that ends after the three fields is one without hours, and its hours stay none.
  if (text.empty()) return note;
  std::optional<std::string_view> line = TakeLine(text);
  // The hours line must be the last line, so anything after it makes the whole note none.
  if (!line || !line->starts_with(kHoursField) || !text.empty()) return std::nullopt;
  line->remove_prefix(kHoursField.size());
  // Emplaced before parsing, so that a bare "Stunden:" reads as an empty list, which differs from
  // none.
  note.hours.emplace();
  while (!line->empty()) {
    // Each hour must follow exactly one blank: "Stunden:16060100" fails here, and "Stunden:
    // 16060100" yields an empty hour and fails below.
    if (!line->starts_with(' ')) return std::nullopt;
    line->remove_prefix(1);
    const std::string_view hour = line->substr(0, line->find(' '));
    if (hour.empty()) return std::nullopt;
    note.hours->emplace_back(hour);
    line->remove_prefix(hour.size());
  }
  return note;
}

bool ArchiveToFetch(const std::optional<FetchedNote>& before, std::string_view details,
                    const std::vector<std::string>& lacking) {
  // Never fetched whole: fetched only when some hour is lacking.
  if (!before) return !lacking.empty();
  // Only the listing's details are compared, because the current copy has no Last-Modified or
  // ETag. If the note lacks details, nothing is compared and the archive is fetched.
  if (!SameServerCopy(before->copy, ServerCopy{std::string(details), "", ""})) return true;
  if (!before->hours) return !lacking.empty();  // which it held is not known: once more
  // An unchanged archive that held none of the lacking hours cannot supply them, so it is fetched
  // only when one of them is among its noted hours.
  return std::any_of(lacking.begin(), lacking.end(), [&](const std::string& hour) {
    return std::find(before->hours->begin(), before->hours->end(), hour) != before->hours->end();
  });
}

bool SameServerCopy(const ServerCopy& before, const ServerCopy& now) {
  // Stays false when no field is known in both, so two empty copies count as different and the
  // file is fetched again.
  bool compared = false;
  for (const auto& [a, b] : {std::pair{&before.details, &now.details}, std::pair{&before.last_modified, &now.last_modified},
                             std::pair{&before.etag, &now.etag}}) {
    if (a->empty() || b->empty()) continue;
    if (*a != *b) return false;
    compared = true;
  }
  return compared;
}

}  // namespace pluv
