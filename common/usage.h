// The command line of the programs: the options that ask for the usage, the
// command line of a tool that asks its questions or takes them as options,
// and the usage written for help (on standard output) or after a wrong call
// (on standard error).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "platform.h"
#include "run_frame.h"

namespace pluv {

// Exit status of a call that a program does not understand.
constexpr int kExitWrongCall = 2;

// True for an option that asks for the usage: --help, -h and the system's
// own (kSystemHelpOption).
bool IsHelpOption(std::string_view arg);

// `path` with "/" written as the system's separator, for the examples of a usage.
std::string SystemPath(std::string_view path);

// The usage of a tool that asks its questions on the console, or takes the
// answers as options.
struct ToolUsage {
  std::string_view tool;             // "pluvaccum"
  std::string_view answer_file;      // the example's name, "summe.txt"
  std::vector<std::string> about;    // what the tool is for, what it asks in which order
  // The call with options after the tool's name, its continuation lines after it.
  std::vector<std::string> options_call;
  std::vector<std::string> options_about;  // what the tool does when called with options
  std::vector<std::pair<std::string, std::string>> option_rows;  // each option and what it is
  std::string example;               // what the example answers
  std::vector<std::string> answers;  // the example answer file, line by line
  std::string options_example;       // the example's call with options, after the tool's name
};

// The lines of `usage`: the three calls (the dialogue, an answer file,
// options), what the tool is for and asks, the options, the example as an
// answer file and as options, the exit statuses.
std::vector<std::string> UsageLines(const ToolUsage& usage);

// What the usage of a period tool says of its call with options: the tool
// asks nothing and runs as the dialogue with the day after --bis as its end
// date; the rows of --von, --bis, DATENPFAD and ZIELPFAD around `own`, the
// rows of the tool's own options.
std::vector<std::string> PeriodOptionsAbout(std::string_view tool);
std::vector<std::pair<std::string, std::string>> PeriodOptionRows(
    std::vector<std::pair<std::string, std::string>> own = {});

// Writes `usage` on standard output, each line ended by CR LF; returns the
// exit status, 0, or 1 when standard output does not take it.
int WriteHelp(Platform& platform, const std::vector<std::string>& usage);

// Writes "<program>: <complaint>" and `usage` on standard error; returns
// kExitWrongCall.
int WriteWrongCall(Platform& platform, std::string_view program, std::string_view complaint,
                   const std::vector<std::string>& usage);

// Takes the values of a command line that ParseCommandLine understood;
// returns "" when they are right, else the complaint.
using TakeOptions = std::function<std::string(const CommandLine& line)>;

// The command line of a tool that asks its questions, or takes the answers
// as the options it knows (`known`): a help option asks for the usage, whatever stands
// beside it (WriteHelp); a line that `take` does not accept is a wrong call
// (WriteWrongCall); both return the exit status. Nothing when there are no
// arguments (the dialogue is to run) or `take` accepted the options.
std::optional<int> AnswerCommandLine(Platform& platform, const std::vector<std::string>& args,
                                     const ToolUsage& usage, std::span<const KnownOption> known,
                                     const TakeOptions& take);

// How a tool was called to run: without arguments, or with the answers as options.
enum class CallForm { kDialogue, kOptions };

// Runs a tool called with `args` (without the program name): answers a
// help option or a wrong call as AnswerCommandLine does; otherwise runs
// `body` with its form as RunTool does. Returns the exit status.
int RunToolCall(Platform& platform, const std::vector<std::string>& args, const ToolUsage& usage,
                std::span<const KnownOption> known, const TakeOptions& take, const StartBlock& start,
                const std::function<void(Console&, CallForm)>& body);

// Runs a period tool called with `args`, whose answers go to `answers` and
// the tool's state around it. Called with options, TakePeriodOptions takes
// --von, --bis and the two paths, `take_own` (if any) the tool's own
// options, and the summary of the period stands in place of the questions;
// without arguments `ask` asks all. Then `work` runs. As RunToolCall.
int RunPeriodTool(Platform& platform, const std::vector<std::string>& args, const ToolUsage& usage,
                  std::span<const KnownOption> known, const StartBlock& start, PeriodAnswers& answers,
                  const TakeOptions& take_own, const std::function<void(Console&)>& ask,
                  const std::function<void(Console&)>& work);

}  // namespace pluv
