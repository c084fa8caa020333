// The thin layer in front of the operating system: command line, console,
// files, clock and locale. Everything else of the tools calls these and
// nothing below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pluv {

// Result of a platform operation: 0 on success, else the failure code
// (failure.h) that the system's error maps to, or SystemError() of its
// number when it has no code of the tools' own.
using IoCode = int;

// An open file of the platform (a descriptor, or a Windows handle).
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Console: standard input, standard output and standard error, as bytes.
  // Reads what is available, at most `size` bytes; *got is 0 at end of input.
  virtual IoCode ReadInput(char* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes all of `data`.
  virtual IoCode WriteOutput(const char* data, std::size_t size) = 0;
  // Writes all of `data` to standard error.
  virtual IoCode WriteErrorOutput(const char* data, std::size_t size) = 0;
  // True when standard output is a terminal, so that every write shows at once.
  virtual bool OutputIsTerminal() = 0;
  // True when standard error is a terminal (a console on Windows), where a
  // line may tell how far a run has come.
  virtual bool ErrorIsTerminal() = 0;

  // Files. Reader threads may open, read and close products while the run
  // uses the console and the other files.
  // True for an existing regular file (links followed); false for a
  // directory, a FIFO or a device.
  virtual bool FileExists(const std::string& name) = 0;
  // Opens an existing file for reading, shared with other readers and writers.
  virtual IoCode OpenForReading(const std::string& name, FileHandle* file) = 0;
  // Creates a file for writing, replacing one of the same name.
  virtual IoCode CreateForWriting(const std::string& name, FileHandle* file) = 0;
  // Tells the system that the file `name` will be read soon, so that it can
  // bring it from the disk meanwhile; nothing where it cannot, or when the
  // name is no regular file.
  virtual void WillRead(const std::string& name) = 0;
  // Creates a new file for writing; kFileExists when anything (a file, a
  // link, a folder) holds the name already.
  virtual IoCode CreateNewForWriting(const std::string& name, FileHandle* file) = 0;
  // Gives the closed file `from` the name `to` in the same folder,
  // replacing a file of that name at once: a reader sees the old file or
  // the new one, never a part.
  virtual IoCode RenameFile(const std::string& from, const std::string& to) = 0;
  // The regular file that a result named `name` replaces: `name` itself, or
  // where its symbolic links lead (a file that need not exist yet);
  // kAccessDenied when a folder, a FIFO or a device holds the name, for no
  // result takes their place.
  virtual IoCode ResultFile(const std::string& name, std::string* file) = 0;
  // Removes the file `name`.
  virtual IoCode RemoveFile(const std::string& name) = 0;
  // Reads at most `size` bytes with one request; *got is 0 at the end of the file.
  virtual IoCode ReadFile(FileHandle file, void* buffer, std::size_t size,
                          std::size_t* got) = 0;
  // Writes all of `data`.
  virtual IoCode WriteFile(FileHandle file, const void* data, std::size_t size) = 0;
  virtual IoCode CloseFile(FileHandle file) = 0;

  // How many threads may read products ahead of the run (ReaderThreadsFor()
  // of the setting PLUV_THREADS and the processor's cores).
  virtual int ReaderThreads() = 0;
  // A file that takes the name `name` only when written whole: created in
  // the folder of `name` under no name a program looks for (on Linux under
  // none at all, so that a process killed while writing leaves nothing),
  // then placed by PlaceWhole() or dropped by DropWhole(), each of which
  // closes it. Failures are those of creating `name`.
  virtual IoCode CreateWhole(const std::string& name, FileHandle* file) = 0;
  // Puts `file` of CreateWhole() in place of `name` at once, replacing
  // whatever had that name (a file, a link, a FIFO), and closes it.
  virtual IoCode PlaceWhole(FileHandle file, const std::string& name) = 0;
  // Closes `file` of CreateWhole() and removes it.
  virtual void DropWhole(FileHandle file) = 0;

  // Clock and locale.
  virtual LocalTime Now() = 0;
  // A date in the user's short date form.
  virtual std::string ShortDate(int year, int month, int day) = 0;
  // A time of day in the user's long time form.
  virtual std::string LongTime(int hour, int minute, int second) = 0;
};

// Opens the file `name`, reads it to its end into `buffer`, which holds
// `max` + 1 bytes, and closes it; returns the system's code of the first
// failure, else 0 with the bytes read in *size: `max` + 1 of them tell a
// file larger than `max`, whose reading stopped there.
IoCode ReadWholeFile(Platform& platform, const std::string& name, std::uint8_t* buffer, std::size_t max,
                     std::size_t* size);

// The platform of this process: the real console, file system and clock.
Platform& SystemPlatform();

// The separator that joins the year and month directories of a product path.
extern const char kDirSeparator[];

// The option that asks a program for its usage in the system's own
// convention, besides --help and -h: "/?" on Windows, none ("") elsewhere.
extern const char kSystemHelpOption[];

// The command-line arguments without the program name, as UTF-8 (on
// Windows from the wide command line, whatever the code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace pluv
