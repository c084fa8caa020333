/*
 * Turns failure codes into their German messages and system error numbers into the tools' codes.
 * EInOutError's constructor takes its message from InOutErrorMessage, so a code and its text are
 * fixed together when the failure is raised. CodeOfErrno is the bridge from errno values, and
 * FailureReportLine joins class name and message into the report line.
 */
#include "failure.h"

#include <cerrno>

namespace pluv {

EInOutError::EInOutError(int code, std::string_view file_name, std::string_view detail)
    : Exception(InOutErrorMessage(code, file_name, detail)), code_(code) {}

EInputError::EInputError(std::string_view file_name, std::string_view what)
    : Exception(std::string(file_name) + ": " + std::string(what)) {}

// Errno values without a case go through SystemError, so EIO 5 becomes kSystemErrorBase + 5 and
// reports "E/A-Fehler 5", never kAccessDenied.
int CodeOfErrno(int err, bool creating) {
  switch (err) {
    case ENOENT:
      return creating ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EEXIST:
      return kFileExists;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kDiskFull;
    default:
      return SystemError(err);
  }
}

std::string InOutErrorMessage(int code, std::string_view file_name, std::string_view detail) {
  // Codes from SystemError lie at or above the base; subtracting it shows the errno itself, e.g.
  // SystemError(107) gives "E/A-Fehler 107", not the missing-product text.
  if (code >= kSystemErrorBase) return "E/A-Fehler " + std::to_string(code - kSystemErrorBase);
  switch (code) {
    case kFileNotFound:
      return "Die angegebene Datei wurde nicht gefunden";
    case kPathNotFound:
      return "Ungültiger Dateiname - " + std::string(file_name);
    case kTooManyOpenFiles:
      return "Zu viele geöffnete Dateien";
    case kAccessDenied:
      return "Dateizugriff verweigert";
    case kFileExists:
      return "Datei existiert bereits";
    case kReadPastEnd:
      return "Versuch hinter dem Dateiende zu lesen";
    case kDiskFull:
      return "Zu wenig Speicherplatz";
    case kInvalidNumber:
      return "Ungültige numerische Eingabe";
    case kNoProductInPeriod:
      return "Kein RW-Produkt im Zeitraum gefunden";
    case kDamagedGzip:
      return "Komprimierung beschädigt";
    case kLargerThanProduct:
      return "Datei größer, als ein Produkt sein kann";
    case kNotGrid900:
      return "Kein Raster 900x 900 (" + std::string(detail) + ") - " + std::string(file_name);
    case kFolderLocked:
      return "Ordner von einem anderen Lauf gesperrt - " + std::string(file_name);
    case kOtherSeries:
      return "Daten-Pfad der Reihe " + std::string(detail) + " - " + std::string(file_name);
    default:
      // Any other code below the base, such as one without its own message, is shown as its raw
      // number.
      return "E/A-Fehler " + std::to_string(code);
  }
}

void CheckFileName(const std::string& name) {
  // Characters, not bytes: a UTF-8 sequence counts once.
  std::size_t characters = 0;
  // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are not counted, so "ä" (C3 A4)
  // counts as one character.
  for (unsigned char c : name) characters += (c & 0xC0) != 0x80;
  if (characters > kMaxFileNameLength) throw EInOutError(kPathNotFound, name);
}

std::string FailureReportLine(const Exception& failure) {
  return std::string(failure.ClassName()) + ": " + failure.message() + "\r\n";
}

}  // namespace pluv
