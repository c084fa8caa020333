/*
 * Runs the built programs as child processes for the end-to-end tests. RunProgram writes the
 * scripted input to a temporary file and connects descriptors 0, 1 and 2 as RunOptions asks. It
 * then forks; the child changes folder, sets limits and execs the program directly, through
 * setpriv as user 65534, or through Wine. The parent polls with wait4 every 2 ms, draining a pipe
 * or pseudo-terminal for standard error meanwhile, kills the child after 300 seconds, then reads
 * the temporary files back. StartProgram forks and execs without waiting, leaving the returned pid
 * for the caller to reap.
 */
#include "e2e.h"

#include "target.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace pluv {

namespace {

// A run still going past this is killed with SIGKILL and marked timed_out.
constexpr auto kTimeout = std::chrono::seconds(300);
constexpr char kSetpriv[] = "/usr/bin/setpriv";

// With native, PLUV_BIN_DIR from the environment and the .exe suffix are both ignored; otherwise
// the variable overrides the built-in folder, e.g. "pluvconv" on a Windows target becomes
// "<dir>/pluvconv.exe".
std::string ProgramPath(const std::string& program, bool native = false) {
  if (native) return std::string(PLUV_BIN_DIR) + "/" + program;
  const char* dir = std::getenv("PLUV_BIN_DIR");
  return std::string(dir != nullptr ? dir : PLUV_BIN_DIR) + "/" + program +
         (TargetIsWindows() ? ".exe" : "");
}

// The program that starts the Windows programs.
std::string Wine() {
  const char* wine = std::getenv("PLUV_WINE");
  return wine != nullptr ? wine : "/usr/lib/wine/wine64";
}

// Rewinds first because the child wrote through a shared descriptor, leaving the position at the
// end.
std::string ReadAll(FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  return text;
}

// Drops every locale and time zone variable of the test process, so each run sees LC_ALL=C.UTF-8
// and TZ=UTC whatever the machine has; all other variables pass through in their order.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") ||
        entry.starts_with("TZ=")) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.push_back("LC_ALL=C.UTF-8");
  env.push_back("TZ=UTC");
  if (TargetIsWindows()) env.push_back("WINEDEBUG=-all");
  return env;
}

// The reading end of a run's standard error when it is a pipe or a
// pseudo-terminal, and the end the program writes to.
struct ErrorChannel {
  int read_end = -1, write_end = -1;
};

// For kFile both ends stay -1, and callers test read_end >= 0 to know a channel exists; the master
// is the read end, the slave the program's end. Any failure to open one aborts the test process.
ErrorChannel OpenErrorChannel(Errors errors) {
  ErrorChannel channel;
  if (errors == Errors::kPipe) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    channel = {fds[0], fds[1]};
  } else if (errors == Errors::kTerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    // Bytes pass as written: no line end is changed on the way. The size
    // of a common terminal, for Wine, which draws on it as a console.
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    const winsize size{24, 80, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);
    channel = {master, slave};
  }
  // Non-blocking, so that draining inside the wait loop returns at once when nothing is there
  // instead of stalling the poll.
  if (channel.read_end >= 0) ::fcntl(channel.read_end, F_SETFL, O_NONBLOCK);
  return channel;
}

// Appends what the channel holds now to `text`; false once its writers are gone.
bool DrainErrorChannel(const ErrorChannel& channel, std::string* text) {
  char chunk[4096];
  for (;;) {
    // True only for EAGAIN or EINTR, i.e. writers may still come; a read of 0 or any other error
    // means the channel has ended.
    const ssize_t n = ::read(channel.read_end, chunk, sizeof chunk);
    if (n > 0) {
      text->append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // A pseudo-terminal whose other side is closed reads as EIO.
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

}  // namespace

std::string WhyNotUnprivileged() {
  // Without root the run simply goes as the current user, so nothing stands in the way.
  if (::geteuid() != 0) return "";
  if (::access(kSetpriv, X_OK) != 0) return std::string("running as root without ") + kSetpriv;
  return "";
}

RunResult RunProgram(const std::string& program, const std::string& dir, const std::string& input,
                     const RunOptions& options) {
  const Output output = options.output;
  const std::string path = ProgramPath(program, options.native);
  const bool windows = TargetIsWindows() && !options.native;
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  // Flushed and rewound before the fork, so the child reads the input from its start through the
  // shared descriptor.
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);
  const ErrorChannel error_channel = OpenErrorChannel(options.errors);
  int pipe_fds[2] = {-1, -1};
  // The read end is closed at once, so the child's first write to standard output hits a pipe
  // without a reader.
  if (output == Output::kBrokenPipe) {
    if (::pipe(pipe_fds) != 0) std::abort();
    ::close(pipe_fds[0]);
  }

  // The pointers in envp point into env, which must stay alive until execve.
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (options.no_input) {
      ::close(0);
    } else {
      ::dup2(fileno(in), 0);
    }
    ::dup2(error_channel.write_end >= 0 ? error_channel.write_end : fileno(err), 2);
    if (error_channel.read_end >= 0) {
      ::close(error_channel.read_end);
      ::close(error_channel.write_end);
    }
    switch (output) {
      case Output::kFile: ::dup2(fileno(out), 1); break;
      case Output::kClosed: ::close(1); break;
      case Output::kBrokenPipe: ::dup2(pipe_fds[1], 1); break;
      case Output::kErrors: ::dup2(2, 1); break;
    }
    // Status 126 marks a folder that could not be entered, 127 an exec that failed.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (options.file_size_limit >= 0) {
      // A write beyond the limit fails with EFBIG instead of ending the process.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& arg : options.args) args.push_back(const_cast<char*>(arg.c_str()));
    if (options.unprivileged && ::geteuid() == 0) {
      std::vector<char*> argv = {const_cast<char*>(kSetpriv), const_cast<char*>("--reuid=65534"),
                                 const_cast<char*>("--regid=65534"),
                                 const_cast<char*>("--clear-groups"),
                                 const_cast<char*>(path.c_str())};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(nullptr);
      ::execve(kSetpriv, argv.data(), envp.data());
      ::_exit(127);
    }
    if (windows) {
      const std::string wine = Wine();
      std::vector<char*> argv = {const_cast<char*>(wine.c_str()), const_cast<char*>(path.c_str())};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(nullptr);
      ::execve(wine.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // The parent drops its copies of the write ends; otherwise the channel would never read as
  // ended.
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (error_channel.write_end >= 0) ::close(error_channel.write_end);

  RunResult run;
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  int wstatus = 0;
  std::string channel_errors;
  for (;;) {
    // A pipe or a terminal that is not read would stop the program once full.
    if (error_channel.read_end >= 0) DrainErrorChannel(error_channel, &channel_errors);
    struct rusage usage {};
    // WNOHANG keeps the loop free to drain and check the deadline; ru_maxrss comes from this wait,
    // in KiB on Linux.
    pid_t done = ::wait4(pid, &wstatus, WNOHANG, &usage);
    if (done == pid) {
      run.max_rss_kib = usage.ru_maxrss;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After a signal, status stays -1 and signal holds its number.
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  run.output = ReadAll(out);
  run.errors = ReadAll(err);
  // With a channel, the err file was never written to, so the channel's text replaces it.
  if (error_channel.read_end >= 0) {
    // What the program wrote before it ended, up to the channel's end (a
    // helper of Wine may still hold it open a moment).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops once the channel has ended or 10 seconds have passed, whichever comes first.
    while (DrainErrorChannel(error_channel, &channel_errors) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(error_channel.read_end);
    run.errors = channel_errors;
  }
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return run;
}

int StartProgram(const std::string& program, const std::string& dir,
                 const std::vector<std::string>& args) {
  // No native option here, and standard error is inherited from the test process.
  const std::string path = ProgramPath(program);
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The Windows programs start through Wine, whose process is the program's.
  const std::string wine = Wine();
  std::vector<char*> argv;
  // On a Windows target argv[0] is Wine, so execve below starts Wine with the program as its first
  // argument.
  if (TargetIsWindows()) argv.push_back(const_cast<char*>(wine.c_str()));
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // One descriptor on /dev/null serves both standard input and output.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// E.g. "Banner\r\nJahr" gives "Jahr"; output without any CR LF gives an empty string.
std::string AfterBanner(const std::string& output) {
  std::size_t end = output.find("\r\n");
  return end == std::string::npos ? std::string() : output.substr(end + 2);
}

}  // namespace pluv
