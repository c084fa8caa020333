#include "common/failure.h"

#include <gtest/gtest.h>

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
      {SystemError(kAccessDenied), "EInOutError: E/A-Fehler 5\r\n"},
      {SystemError(0), "EInOutError: E/A-Fehler 0\r\n"},
  };
  for (const auto& [code, line] : cases) {
    EXPECT_EQ(FailureReportLine(EInOutError(code, "x")), line) << code;
  }
  EXPECT_EQ(FailureReportLine(EInOutError(kPathNotFound, "a/b.asc")),
            "EInOutError: Ungültiger Dateiname - a/b.asc\r\n");
}

}  // namespace
}  // namespace pluv
