/*
 * Frames each tool run: it writes the banner and title lines, runs the body, and turns any failure
 * into one report line with an exit status. Standard exceptions are first converted to Exception,
 * so one handler reports them all.
 */
#include "run_frame.h"

#include <exception>
#include <new>

namespace pluv {

void WriteStartBlock(Console& console, Platform& platform, const StartBlock& start) {
  LocalTime date = platform.Now();
  // With a single reading, date and time come from the same moment.
  LocalTime time = start.separate_time_reading ? platform.Now() : date;
  std::string banner = "VELMORA -AG Quillfeld-  ";
  banner += platform.ShortDate(date.year, date.month, date.day);
  banner += "  ";
  banner += platform.LongTime(time.hour, time.minute, time.second);
  console.WriteLine(banner);
  for (std::string_view line : start.lines) console.WriteLine(line);
}

int ReportFailure(Console& console, const Exception& failure) {
  try {
    console.Write(FailureReportLine(failure));
    console.Flush();
  } catch (const Exception&) {
    // Standard output cannot take the report either; the status still tells.
  }
  // The failure status is returned even when the report itself could not be written.
  return kExitFailure;
}

int RunTool(Platform& platform, const StartBlock& start,
            const std::function<void(Console&)>& body) {
  return RunToolWithStatus(platform, start, [&](Console& console) {
    body(console);
    return kExitNormal;
  });
}

int RunToolWithStatus(Platform& platform, const StartBlock& start,
                      const std::function<int(Console&)>& body) {
  Console console(platform);
  try {
    // The inner try turns std::bad_alloc into EOutOfMemory and other std::exception into
    // Exception, so the outer catch sees only Exception.
    try {
      WriteStartBlock(console, platform, start);
      const int status = body(console);
      console.Flush();
      return status;
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    } catch (const std::exception& e) {
      // Not expected from the tools' own code; still one report, no crash.
      throw Exception(e.what());
    }
  } catch (const Exception& failure) {
    return ReportFailure(console, failure);
  }
}

}  // namespace pluv
