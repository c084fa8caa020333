// Times commands side by side: every round runs each command once, in the
// order given, so that the machine's drift hits all of them alike. Prints a
// Markdown table with, for every figure, the median of the rounds and their
// minimum and maximum: the wall time, the time against the floor (each
// round's time divided by the floor's time in the same round), the user and
// the system time, and the peak resident memory. Given the file where
// these figures were last written and the name of the table there, it then
// says which medians moved beyond the minimum and maximum written there.
//
//   pluvmeasure RUNS PRODUCTS COMMANDFILE [FIGURES TABLE]
//
// A command file has one command a line: NAME|STDIN|COMMAND ARG ...[|SETUP].
// A command whose name begins with "floor:" is the floor of the commands
// after it, up to the next floor. STDIN is a file for standard input or
// "-"; an argument @FILE stands for the lines of FILE. Standard output goes
// to /dev/null. SETUP, if given, is a shell command run before each run of
// the command and not timed (to empty a target folder, say). Commands whose
// names hold "month", "year of" or "day of" read all PRODUCTS products, and get
// a time per product and, with a floor, the ratio to it.
//
// In FIGURES, the table follows a line "<!-- pluvmeasure: TABLE -->"; its
// rows are those this program prints (names and figures may carry the
// marks of Markdown: backticks, bold).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name, input, setup;
  std::vector<std::string> argv;
  int floor = -1;  // index of its floor, if any
  std::vector<double> ms, ratio, user_ms, sys_ms, peak_mib;
  int failures = 0;
  bool IsFloor() const { return name.rfind("floor:", 0) == 0; }
  bool PerProduct() const {
    return name.find("month") != std::string::npos || name.find("year of") != std::string::npos ||
           name.find("day of") != std::string::npos;
  }
};

// The median, minimum and maximum of a figure's rounds.
struct Spread {
  double median = 0, min = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

std::vector<std::string> Expand(const std::string& word) {
  if (word.size() < 2 || word[0] != '@') return {word};
  std::vector<std::string> lines;
  std::ifstream in(word.substr(1));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void RunOnce(Command& c) {
  if (!c.setup.empty() && std::system(c.setup.c_str()) != 0) ++c.failures;
  std::vector<char*> argv;
  for (std::string& a : c.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(c.input == "-" ? "/dev/null" : c.input.c_str(), O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  c.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  auto ms_of = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  c.user_ms.push_back(ms_of(usage.ru_utime));
  c.sys_ms.push_back(ms_of(usage.ru_stime));
  c.peak_mib.push_back(usage.ru_maxrss / 1024.0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++c.failures;
}

std::vector<Command> ReadCommands(const char* path) {
  std::vector<Command> commands;
  std::ifstream file(path);
  int floor = -1;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    Command c;
    std::string rest;
    std::getline(fields, c.name, '|');
    std::getline(fields, c.input, '|');
    std::getline(fields, rest, '|');
    std::getline(fields, c.setup);
    std::stringstream words(rest);
    for (std::string w; words >> w;) {
      for (std::string& e : Expand(w)) c.argv.push_back(e);
    }
    if (c.IsFloor()) floor = static_cast<int>(commands.size());
    else c.floor = floor;
    commands.push_back(std::move(c));
  }
  return commands;
}

// "median (min-max)", as the table shows a figure.
std::string Cell(const Spread& s, const char* format) {
  char median[32], min[32], max[32];
  std::snprintf(median, sizeof median, format, s.median);
  std::snprintf(min, sizeof min, format, s.min);
  std::snprintf(max, sizeof max, format, s.max);
  return std::string(median) + " (" + min + "-" + max + ")";
}

void PrintTable(const std::vector<Command>& commands, double products) {
  std::printf("| command | ms | ms/product | x floor | user ms | sys ms | peak MiB |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Command& c : commands) {
    const Spread ms = SpreadOf(c.ms);
    char per[32] = "";
    if (c.PerProduct()) std::snprintf(per, sizeof per, "%.3f", ms.median / products);
    std::string ratio;
    if (c.IsFloor()) ratio = "1.00";
    else if (c.PerProduct() && c.floor >= 0) ratio = Cell(SpreadOf(c.ratio), "%.2f");
    std::printf("| %s | %s | %s | %s | %s | %s | %s |%s\n", c.name.c_str(),
                Cell(ms, "%.1f").c_str(), per, ratio.c_str(),
                Cell(SpreadOf(c.user_ms), "%.1f").c_str(), Cell(SpreadOf(c.sys_ms), "%.1f").c_str(),
                Cell(SpreadOf(c.peak_mib), "%.1f").c_str(),
                c.failures ? "  FAILED" : "");
  }
}

// A row of a written table: the name, its time and its ratio to the floor.
struct Written {
  std::optional<Spread> ms, ratio;
};

std::vector<std::string> SplitRow(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream row(line.substr(1));
  for (std::string cell; std::getline(row, cell, '|');) {
    // Backticks and bold marks are the README's, not the figures'.
    std::erase_if(cell, [](char c) { return c == '`' || c == '*'; });
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

std::optional<Spread> ParseCell(const std::string& cell) {
  Spread s;
  if (std::sscanf(cell.c_str(), "%lf (%lf-%lf)", &s.median, &s.min, &s.max) == 3) return s;
  return std::nullopt;
}

// The rows of the table `table` in `path`; empty when there is none.
std::map<std::string, Written> ReadWritten(const std::string& path, const std::string& table) {
  std::map<std::string, Written> rows;
  std::ifstream file(path);
  const std::string marker = "<!-- pluvmeasure: " + table + " -->";
  bool in_table = false;
  for (std::string line; std::getline(file, line);) {
    if (!in_table) {
      in_table = line == marker;
      continue;
    }
    if (line.empty() && rows.empty()) continue;
    if (line.empty() || line[0] != '|') break;
    const std::vector<std::string> cells = SplitRow(line);
    if (cells.size() < 4) continue;
    rows[cells[0]] = Written{ParseCell(cells[1]), ParseCell(cells[3])};
  }
  return rows;
}

// One figure against the one written: moved when the median lies outside
// the written minimum and maximum.
std::string Judge(const char* what, const Spread& now, const Spread& before, const char* format) {
  const bool moved = now.median < before.min || now.median > before.max;
  char line[200];
  std::string text = std::string(what) + " " + Cell(now, format) + " against " + Cell(before, format);
  if (moved) {
    const double change = 100.0 * (now.median - before.median) / before.median;
    std::snprintf(line, sizeof line, ": MOVED, %.0f %% %s", std::fabs(change),
                  change > 0 ? "higher" : "lower");
  } else {
    std::snprintf(line, sizeof line, ": within");
  }
  return text + line;
}

void Compare(const std::vector<Command>& commands, const std::string& path,
             const std::string& table) {
  const std::map<std::string, Written> written = ReadWritten(path, table);
  std::printf("\nAgainst the figures written in %s (table %s):\n", path.c_str(), table.c_str());
  if (written.empty()) {
    std::printf("  no such table there\n");
    return;
  }
  int moved = 0;
  for (const Command& c : commands) {
    // Looked up as the table's rows are read: without the marks of Markdown.
    std::string name = c.name;
    std::erase_if(name, [](char ch) { return ch == '`' || ch == '*'; });
    const auto row = written.find(name);
    if (row == written.end()) {
      std::printf("  %s: not in the table\n", c.name.c_str());
      continue;
    }
    std::string line = "  " + c.name + ": ";
    if (row->second.ms) line += Judge("ms", SpreadOf(c.ms), *row->second.ms, "%.1f");
    if (row->second.ratio && !c.ratio.empty()) {
      line += "; " + Judge("x floor", SpreadOf(c.ratio), *row->second.ratio, "%.2f");
    }
    moved += line.find("MOVED") != std::string::npos;
    std::printf("%s\n", line.c_str());
  }
  std::printf("  %d of %zu commands moved beyond the spread written\n", moved, commands.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: pluvmeasure RUNS PRODUCTS COMMANDFILE [FIGURES TABLE]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const double products = std::atof(argv[2]);
  std::vector<Command> commands = ReadCommands(argv[3]);
  for (int round = 0; round < runs; ++round) {
    for (Command& c : commands) RunOnce(c);
    for (Command& c : commands) {
      if (c.floor >= 0) c.ratio.push_back(c.ms.back() / commands[c.floor].ms.back());
    }
  }
  PrintTable(commands, products);
  if (argc == 6) Compare(commands, argv[4], argv[5]);
  return 0;
}
