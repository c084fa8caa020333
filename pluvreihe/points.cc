/*
 * Reads named points from a CSV file. ReadPoints reads the whole file and turns text that is not
 * UTF-8 into UTF-8. It drops a byte-order mark and lets SeparatorOf choose the separator from the
 * header line. It then takes records from Records: the first is the header, where the name, lon
 * and lat columns are found, and each later one is a point. Every failure throws EInputError with
 * the file's shown name.
 */
#include "pluvreihe/points.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/console.h"
#include "common/failure.h"
#include "common/printable_name.h"
#include "pluvreihe/input_file.h"
#include "pluvreihe/text_number.h"

namespace pluv {

namespace {

// More than any list of gauges.
constexpr std::size_t kMaxPointsFile = 64 * 1024 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The records of a CSV text, field by field, after RFC 4180; each with the
// number of the line it begins on.
class Records {
 public:
  Records(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // The next record; false at the end of the text.
  bool Next(std::vector<std::string>* fields, std::size_t* line) {
    // A final line end leaves at_ at the end of the text, so "a\n" yields one record, not a second
    // empty one.
    if (at_ >= text_.size()) return false;
    // Every record starts with one empty field, so an empty line gives {""}, which ReadPoints
    // skips.
    fields->assign(1, "");
    *line = line_;
    bool quoted = false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (quoted) {
        if (c == '"') {
          // Inside quotes a doubled quote is one literal quote: "" gives ".
          if (at_ < text_.size() && text_[at_] == '"') {
            fields->back() += '"';
            ++at_;
          } else {
            quoted = false;
          }
        } else {
          // A line end inside quotes stays in the field but still advances line_, so the next
          // record reports the line it really begins on.
          if (c == '\n') ++line_;
          fields->back() += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == separator_) {
        fields->emplace_back();
      } else if (c == '\n') {
        ++line_;
        break;
      } else if (c != '\r') {
        fields->back() += c;
      }
    }
    return true;
  }

 private:
  std::string_view text_;
  char separator_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change; other bytes, such as those of UTF-8 sequences, stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    // A lead byte that Utf8SequenceLength rejects, or a sequence cut off by the end of the text,
    // makes the text not UTF-8.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The separator the header line uses: a semicolon outside quotes, else the comma.
char SeparatorOf(std::string_view text) {
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ';') return ';';
    // Only the header line is scanned, and a line end inside quotes does not end it.
    if (!quoted && c == '\n') break;
  }
  return ',';
}

}  // namespace

std::vector<NamedPoint> ReadPoints(Platform& platform, const std::string& file) {
  InputFile input(platform, file);
  const std::string& shown = input.shown_name();
  std::string text = input.ReadAll(kMaxPointsFile);
  // A spreadsheet that saves in the system's code page writes Latin-1.
  if (!IsUtf8(text)) text = Latin1AsUtf8(text);
  std::string_view rest = text;
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  const char separator = SeparatorOf(rest);
  Records records(rest, separator);

  std::vector<std::string> fields;
  std::size_t line = 0;
  // An empty file, or one holding only a byte-order mark, has no record at all.
  if (!records.Next(&fields, &line)) throw EInputError(shown, "leer");
  // Where name, lon and lat stand.
  constexpr std::array<std::string_view, 3> kColumns = {"name", "lon", "lat"};
  std::array<std::size_t, 3> column{};
  for (std::size_t k = 0; k < kColumns.size(); ++k) {
    // Matching ignores surrounding blanks and ASCII case; if a heading repeats, the first one
    // wins.
    const auto at = std::find_if(fields.begin(), fields.end(),
                                 [&](const std::string& f) { return Lower(Trimmed(f)) == kColumns[k]; });
    if (at == fields.end()) {
      throw EInputError(shown, "Kopfzeile ohne Spalte " + std::string(kColumns[k]) + " (name,lon,lat)");
    }
    column[k] = static_cast<std::size_t>(at - fields.begin());
  }
  // The fewest fields a point line needs. With header ID,LAT,Lon,Name the indices are name 3, lon
  // 2 and lat 1, so needed is 4.
  const std::size_t needed = *std::max_element(column.begin(), column.end()) + 1;

  std::vector<NamedPoint> points;
  while (records.Next(&fields, &line)) {
    // A line of separators alone has more than one field, so it is checked like any other line.
    if (fields.size() == 1 && Trimmed(fields[0]).empty()) continue;  // an empty line
    const std::string where = "Zeile " + std::to_string(line) + ": ";
    if (fields.size() < needed) throw EInputError(shown, where + "zu wenige Felder");
    NamedPoint point;
    point.name = fields[column[0]];
    double* coordinates[] = {&point.at.lon, &point.at.lat};
    for (std::size_t k = 1; k < 3; ++k) {
      const std::string field = Trimmed(fields[column[k]]);
      // A decimal comma is accepted only with semicolon separators; with commas, "8,5" fails even
      // when quoted.
      const std::optional<double> value = ParseDecimal(field, separator == ';');
      if (!value) {
        throw EInputError(shown, where + std::string(kColumns[k]) + " ist keine Zahl: \"" + PrintableName(field) + "\"");
      }
      *coordinates[k - 1] = *value;
    }
    points.push_back(std::move(point));
  }
  if (points.empty()) throw EInputError(shown, "enthält keinen Punkt");
  return points;
}

}  // namespace pluv
