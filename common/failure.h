// The failures that end a run, and the one-line report they become.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pluv {

// The tools' own failure codes; any other code is an error number of the
// operating system's file interface.
enum FailureCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,  // also a file name longer than kMaxFileNameLength
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kFileExists = 80,  // a new file's name is taken
  kReadPastEnd = 100,
  kDiskFull = 101,
  kInvalidNumber = 106,
  // A period tool walked its whole period and found no product to read: a
  // result of no data at all would look like a dry period.
  kNoProductInPeriod = 107,
  // A product kept with gzip that gzip itself would not read to its end:
  // cut short, a wrong checksum, foreign bytes, not gzip at all.
  kDamagedGzip = 108,
  // A product kept with gzip that is larger, packed or unpacked, than any
  // product can be.
  kLargerThanProduct = 109,
  // A product whose header gives a grid other than 900 x 900 (the
  // climatology's 1100 x 900, say): its cells would be read shifted.
  kNotGrid900 = 110,
  // pluvimport: a folder of the tree that another run keeps locked for
  // longer than any product takes to be named.
  kFolderLocked = 111,
  // pluvimport: products of one series into a data path that holds another
  // (`detail` names both); the tools would read the two mixed.
  kOtherSeries = 112,
};

// A system error number without a meaning of its own to the tools, kept
// apart from their codes (the number 5 of a failing disk is no refused
// access): its report is "E/A-Fehler" and the number.
constexpr int kSystemErrorBase = 1 << 24;
constexpr int SystemError(int number) { return kSystemErrorBase + number; }

// Longest file name the tools accept, in characters.
constexpr std::size_t kMaxFileNameLength = 259;

// Root of all failures of a run; the report shows ClassName() and message().
class Exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  virtual const char* ClassName() const { return "Exception"; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// A console or file operation failed with `code`; `file_name` is named in
// the messages of codes 3 and 110, `detail` (the header's grid field) in
// that of code 110.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code, std::string_view file_name = {}, std::string_view detail = {});
  const char* ClassName() const override { return "EInOutError"; }
  int code() const { return code_; }

 private:
  int code_;
};

// Year, month and day that form no calendar date.
class EConvertError : public Exception {
 public:
  EConvertError() : Exception("Ungültiges Argument zum Codieren des Datums") {}
  const char* ClassName() const override { return "EConvertError"; }
};

// An input file that does not hold what it must (pluvreihe's areas,
// points and masks), or cannot be read: its name, ": " and what is wrong.
class EInputError : public Exception {
 public:
  EInputError(std::string_view file_name, std::string_view what);
  const char* ClassName() const override { return "EInputError"; }
};

// Memory ran out (an absurdly long answer line, for instance).
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Zu wenig Arbeitsspeicher") {}
  const char* ClassName() const override { return "EOutOfMemory"; }
};

// The failure code of the system error `err` (an errno value). `creating`
// tells a missing folder of a new file (3, with the name in the message)
// from a missing file (2).
int CodeOfErrno(int err, bool creating);

// The German message of an EInOutError with `code`.
std::string InOutErrorMessage(int code, std::string_view file_name, std::string_view detail = {});

// Fails with code 3 for a name longer than kMaxFileNameLength characters;
// every file is named through it before it is opened or created.
void CheckFileName(const std::string& name);

// The line of the error report, line end included.
std::string FailureReportLine(const Exception& failure);

}  // namespace pluv
