#include "common/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pluv {
namespace {

// The tools' own codes and the system's error numbers never share a report:
// a system error 107 is no missing product, a system error 5 no refused access.
TEST(FailureReportLine, OwnCodesAndSystemErrors) {
  const std::pair<int, const char*> cases[] = {
      {kReadPastEnd, "EInOutError: Versuch hinter dem Dateiende zu lesen\r\n"},
      {kDiskFull, "EInOutError: Zu wenig Speicherplatz\r\n"},
      {kInvalidNumber, "EInOutError: Ungültige numerische Eingabe\r\n"},
      {kNoProductInPeriod, "EInOutError: Kein RW-Produkt im Zeitraum gefunden\r\n"},
      {SystemError(kNoProductInPeriod), "EInOutError: E/A-Fehler 107\r\n"},
      {SystemError(kNotGrid900), "EInOutError: E/A-Fehler 110\r\n"},
      {SystemError(kAccessDenied), "EInOutError: E/A-Fehler 5\r\n"},
      {SystemError(0), "EInOutError: E/A-Fehler 0\r\n"},
  };
  for (const auto& [code, line] : cases) {
    EXPECT_EQ(FailureReportLine(EInOutError(code, "x")), line) << code;
  }
  EXPECT_EQ(FailureReportLine(EInOutError(kPathNotFound, "a/b.asc")),
            "EInOutError: Ungültiger Dateiname - a/b.asc\r\n");
  EXPECT_EQ(FailureReportLine(EInOutError(kNotGrid900, "d/2016/06/p.gz", "GP1100x 900")),
            "EInOutError: Kein Raster 900x 900 (GP1100x 900) - d/2016/06/p.gz\r\n");
}

// The report of each system error: the tools' own messages for the errors
// they know, the number for every other.
TEST(CodeOfErrno, ReportsOfSystemErrors) {
  struct Case {
    int err;
    bool creating;
    const char* report;
  };
  const Case cases[] = {
      {ENOENT, false, "Die angegebene Datei wurde nicht gefunden"},
      {ENOENT, true, "Ungültiger Dateiname - x/y.asc"},
      {ENOTDIR, true, "Ungültiger Dateiname - x/y.asc"},
      {ENAMETOOLONG, false, "Ungültiger Dateiname - x/y.asc"},
      {EACCES, true, "Dateizugriff verweigert"},
      {EISDIR, true, "Dateizugriff verweigert"},
      {EROFS, true, "Dateizugriff verweigert"},
      {EMFILE, false, "Zu viele geöffnete Dateien"},
      {ENOSPC, true, "Zu wenig Speicherplatz"},
      {EDQUOT, true, "Zu wenig Speicherplatz"},
      // A failing disk is no refused access, whatever its number.
      {EIO, false, "E/A-Fehler 5"},
      {EPIPE, false, "E/A-Fehler 32"},
      {100, false, "E/A-Fehler 100"},
      {101, false, "E/A-Fehler 101"},
      {106, false, "E/A-Fehler 106"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EInOutError(CodeOfErrno(c.err, c.creating), "x/y.asc").message(), c.report)
        << c.err << " " << c.creating;
  }
}

}  // namespace
}  // namespace pluv
