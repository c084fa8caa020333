// Running the built programs as a user would: scripted standard input, a
// folder of their own, the whole transcript and exit status captured.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "test_platform.h"

namespace pluv {

// What standard output of a run is connected to.
enum class Output {
  kFile,        // captured
  kClosed,      // descriptor 1 not open
  kBrokenPipe,  // a pipe whose reader has gone
  kErrors,      // where standard error goes, captured with it
};

struct RunResult {
  std::string output;  // everything written to standard output
  std::string errors;  // standard error (sanitizer reports, if any)
  int status = -1;     // exit status; -1 if killed by a signal
  int signal = 0;      // the signal that ended it, if any
  long max_rss_kib = 0;  // its peak resident memory, and its helpers' (KiB)
  bool timed_out = false;
};

// What standard error of a run is connected to.
enum class Errors {
  kFile,      // captured
  kPipe,      // captured through a pipe
  kTerminal,  // captured through a pseudo-terminal, which the program takes for a console
};

struct RunOptions {
  Output output = Output::kFile;
  Errors errors = Errors::kFile;
  bool no_input = false;      // descriptor 0 not open
  bool unprivileged = false;  // as the user nobody (through setpriv when root)
  std::vector<std::string> args;  // the command-line arguments
  long file_size_limit = -1;      // bytes a file may grow to (RLIMIT_FSIZE), -1 none
  bool native = false;  // the program of this machine, even when the Windows ones are under test
};

// Options of a run that differ from the defaults in one point.
inline RunOptions OutputTo(Output output) {
  RunOptions options;
  options.output = output;
  return options;
}
inline RunOptions WithoutInput() {
  RunOptions options;
  options.no_input = true;
  return options;
}
inline RunOptions Unprivileged() {
  RunOptions options;
  options.unprivileged = true;
  return options;
}

// Runs `program` (pluvconv, pluvaccum, pluvcount, pluvscan, pluvimport) in `dir` with
// `input` as standard input, under LC_ALL=C.UTF-8 and TZ=UTC.
RunResult RunProgram(const std::string& program, const std::string& dir, const std::string& input,
                     const RunOptions& options = {});

// Starts `program` in `dir` with `args`, standard input and output on
// /dev/null, and returns at once with its process id.
int StartProgram(const std::string& program, const std::string& dir,
                 const std::vector<std::string>& args);

// Why runs as an unprivileged user are not possible here ("" if they are).
std::string WhyNotUnprivileged();

// `lines`, each followed by CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The transcript without its first line, the banner (which tells date and time).
std::string AfterBanner(const std::string& output);

// The expected ASCII raster of `value(x, y)`, written the plain way.
template <typename ValueFunction>
std::string ExpectedRaster(std::string_view nodata_line, ValueFunction value) {
  std::string text =
      "NCOLS 900\r\nNROWS 900\r\nXLLCORNER -523,4622\r\nYLLCORNER -4658,645\r\nCELLSIZE 1\r\n";
  text += nodata_line;
  text += "\r\n";
  for (int y = 900; y >= 1; --y) {
    for (int x = 1; x <= 900; ++x) text += std::to_string(value(x, y)) + " ";
  }
  return text;
}

// The projection file beside every raster: the RADOLAN grid as ESRI
// well-known text, one line.
inline const std::string kProjectionFile =
    "PROJCS[\"RADOLAN_Polar_Stereographic\",GEOGCS[\"GCS_RADOLAN_Sphere\","
    "DATUM[\"D_RADOLAN_Sphere\",SPHEROID[\"RADOLAN_Sphere\",6370040.0,0.0]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    "PROJECTION[\"Stereographic_North_Pole\"],PARAMETER[\"False_Easting\",0.0],"
    "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",10.0],"
    "PARAMETER[\"Standard_Parallel_1\",60.0],UNIT[\"Kilometer\",1000.0]]\r\n";

}  // namespace pluv
