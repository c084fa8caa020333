#include "usage.h"

#include <algorithm>

#include "printable_name.h"
#include "run_frame.h"

namespace pluv {

namespace {

constexpr std::string_view kHelpOptions[] = {"--help", "-h"};
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCallPrefix = "Aufruf: ";
// The blanks between a call and the note beside it.
constexpr std::size_t kNoteGap = 2;
constexpr std::string_view kStatusLine =
    "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.";

// `lines`, each ended by CR LF.
std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

}  // namespace

bool IsHelpOption(std::string_view arg) {
  if (std::find(std::begin(kHelpOptions), std::end(kHelpOptions), arg) != std::end(kHelpOptions)) {
    return true;
  }
  return kSystemHelpOption[0] != '\0' && arg == kSystemHelpOption;
}

std::string SystemPath(std::string_view path) {
  std::string native;
  for (const char c : path) {
    if (c == '/') {
      native += kDirSeparator;
    } else {
      native += c;
    }
  }
  return native;
}

std::vector<std::string> UsageLines(const DialogueUsage& usage) {
  const std::string dialogue(usage.tool);
  const std::string with_file = dialogue + " < " + std::string(usage.answer_file);
  const std::string indent(kCallPrefix.size(), ' ');
  const std::string gap(kNoteGap, ' ');
  std::vector<std::string> lines = {
      std::string(kCallPrefix) + dialogue + std::string(with_file.size() - dialogue.size(), ' ') +
          gap + "(fragt auf der Konsole)",
      indent + with_file + gap + "(liest die Antworten aus der Datei)",
      "",
  };
  lines.insert(lines.end(), usage.about.begin(), usage.about.end());
  lines.push_back("");
  lines.push_back("Beispiel " + std::string(usage.answer_file) + " (" + usage.example + "):");
  lines.insert(lines.end(), usage.answers.begin(), usage.answers.end());
  lines.push_back("");
  lines.emplace_back(kStatusLine);
  return lines;
}

int WriteHelp(Platform& platform, const std::vector<std::string>& usage) {
  const std::string text = Text(usage);
  return platform.WriteOutput(text.data(), text.size()) == 0 ? kExitNormal : kExitFailure;
}

int WriteWrongCall(Platform& platform, std::string_view program, std::string_view complaint,
                   const std::vector<std::string>& usage) {
  std::vector<std::string> lines = {std::string(program) + ": " + std::string(complaint)};
  lines.insert(lines.end(), usage.begin(), usage.end());
  const std::string text = Text(lines);
  // Standard error that does not take it changes nothing: the call stays wrong.
  platform.WriteErrorOutput(text.data(), text.size());
  return kExitWrongCall;
}

std::optional<int> AnswerCommandLine(Platform& platform, const std::vector<std::string>& args,
                                     const DialogueUsage& usage) {
  if (args.empty()) return std::nullopt;
  // A help option asks for the usage, whatever stands beside it, as for
  // every program of the family.
  if (std::any_of(args.begin(), args.end(), IsHelpOption)) return WriteHelp(platform, UsageLines(usage));
  return WriteWrongCall(platform, usage.tool,
                        "unbekanntes Argument \"" + PrintableName(args.front()) + "\"", UsageLines(usage));
}

}  // namespace pluv
