// The command line of the programs: the options that ask for the usage, the
// command line of a tool that takes no arguments, and the usage written for
// help (on standard output) or after a wrong call (on standard error).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace pluv {

// Exit status of a call that a program does not understand.
constexpr int kExitWrongCall = 2;

// True for an option that asks for the usage: --help, -h and the system's
// own (kSystemHelpOption).
bool IsHelpOption(std::string_view arg);

// `path` with "/" written as the system's separator, for the examples of a usage.
std::string SystemPath(std::string_view path);

// The usage of a tool that asks its questions on the console.
struct DialogueUsage {
  std::string_view tool;             // "pluvaccum"
  std::string_view answer_file;      // the example's name, "summe.txt"
  std::vector<std::string> about;    // what the tool is for, what it asks in which order
  std::string example;               // what the example answers
  std::vector<std::string> answers;  // the example answer file, line by line
};

// The lines of `usage`: the two calls (the dialogue, an answer file), what
// the tool is for and asks, the example answer file, the exit statuses.
std::vector<std::string> UsageLines(const DialogueUsage& usage);

// Writes `usage` on standard output, each line ended by CR LF; returns the
// exit status, 0, or 1 when standard output does not take it.
int WriteHelp(Platform& platform, const std::vector<std::string>& usage);

// Writes "<program>: <complaint>" and `usage` on standard error; returns
// kExitWrongCall.
int WriteWrongCall(Platform& platform, std::string_view program, std::string_view complaint,
                   const std::vector<std::string>& usage);

// The command line of a tool that takes no arguments: a help option asks
// for the usage, whatever stands beside it; any other argument is a wrong
// call. Answers it as
// WriteHelp or WriteWrongCall and returns the exit status; nothing when
// there are no arguments and the dialogue is to run.
std::optional<int> AnswerCommandLine(Platform& platform, const std::vector<std::string>& args,
                                     const DialogueUsage& usage);

}  // namespace pluv
