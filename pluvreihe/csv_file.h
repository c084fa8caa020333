// The series file: CSV after RFC 4180 (fields separated by commas, records
// ended by CR LF, a field quoted where it holds a comma, a quote or a line
// end, its quotes doubled), UTF-8. Written through a ReplacingFile, in
// large writes as the records come: the target appears only once complete.
#pragma once

#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/replacing_file.h"

namespace pluv {

class CsvFile {
 public:
  explicit CsvFile(Platform& platform);

  // Begins the file that Commit() gives the name `target`.
  void Create(const std::string& target);
  // The next field of the record, quoted where it must be.
  void Field(std::string_view text);
  // Ends the record.
  void EndRecord();
  // Writes the rest and gives the file its name.
  void Commit() { file_.Commit(); }

 private:
  ReplacingFile file_;
  bool record_begun_ = false;
};

// `text` as a field of a record: quoted where it holds a comma, a quote or
// a line end.
std::string CsvField(std::string_view text);

}  // namespace pluv
