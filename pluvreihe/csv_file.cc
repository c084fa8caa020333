/*
 * Writes CSV records field by field into a buffered ReplacingFile. Field puts a comma before every
 * field but the first of a record, and EndRecord ends the record with CR LF and resets that state.
 */
#include "pluvreihe/csv_file.h"

namespace pluv {

namespace {

// Large writes: a row of a few hundred columns fits many times.
constexpr std::size_t kBuffer = 1024 * 1024;

}  // namespace

CsvFile::CsvFile(Platform& platform) : file_(platform, kBuffer) {}

void CsvFile::Create(const std::string& target) { file_.Create(target); }

void CsvFile::Field(std::string_view text) {
  if (record_begun_) file_.out().Append(",");
  record_begun_ = true;
  // A field with no comma, quote or line end is appended as it is, without the copy CsvField would
  // build.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    file_.out().Append(text);
  } else {
    file_.out().Append(CsvField(text));
  }
}

void CsvFile::EndRecord() {
  file_.out().Append("\r\n");
  record_begun_ = false;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace pluv
