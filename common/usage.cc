/*
 * Builds the usage text of a tool and decides what its command line asks for. AnswerCommandLine
 * parses the arguments: a help option sends UsageLines through WriteHelp to standard output, a
 * complaint from parsing or from `take` goes with the usage through WriteWrongCall to standard
 * error, and an accepted line or no arguments returns nothing. RunToolCall then runs the body
 * through RunTool in the matching CallForm. RunPeriodTool wraps `take` so the period options fill
 * `answers` before the tool's own taker runs, and in the options form writes the period summary
 * where the dialogue would ask.
 */
#include "usage.h"

#include <algorithm>

#include "printable_name.h"
#include "run_frame.h"

namespace pluv {

namespace {

// Matched whole, so "--help=1", "-H" or "-hh" are not help options.
constexpr std::string_view kHelpOptions[] = {"--help", "-h"};
constexpr std::string_view kLineEnd = "\r\n";
// Its length also sets the indent of the second and third call lines, so they stand under the tool
// name of the first.
constexpr std::string_view kCallPrefix = "Aufruf: ";
// The blanks between a call and the note beside it.
constexpr std::size_t kNoteGap = 2;
// Where the rows of the options begin.
const std::string kOptionIndent = "  ";
// The last line of every usage; the statuses it names are what WriteHelp and WriteWrongCall
// return.
constexpr std::string_view kStatusLine =
    "Status: 0 normales Ende, 1 Fehler (in einer Zeile gemeldet), 2 falscher Aufruf.";

// `lines`, each ended by CR LF.
std::string Text(const std::vector<std::string>& lines) {
  // An empty list gives an empty text; an empty line still gets its CR LF.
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
  // The system's own option is checked only when it is not empty, so an empty argument is never
  // taken as help.
  return kSystemHelpOption[0] != '\0' && arg == kSystemHelpOption;
}

// Each "/" is swapped one for one and every other character kept, so a path without "/" comes back
// unchanged.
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

std::vector<std::string> UsageLines(const ToolUsage& usage) {
  const std::string dialogue(usage.tool);
  const std::string with_file = dialogue + " < " + std::string(usage.answer_file);
  const std::string indent(kCallPrefix.size(), ' ');
  const std::string gap(kNoteGap, ' ');
  // The first call is padded by the length of " < " plus the answer file, so both notes start in
  // one column: with "pluvtest" and "antw.txt" that is 11 blanks, then the two-blank gap.
  std::vector<std::string> lines = {
      std::string(kCallPrefix) + dialogue + std::string(with_file.size() - dialogue.size(), ' ') +
          gap + "(fragt auf der Konsole)",
      indent + with_file + gap + "(liest die Antworten aus der Datei)",
  };
  // With an empty options_call no options line is written at all.
  for (std::size_t i = 0; i < usage.options_call.size(); ++i) {
    // Continuation lines stand under the first option.
    lines.push_back(indent + (i == 0 ? dialogue : std::string(dialogue.size(), ' ')) + " " + usage.options_call[i]);
  }
  lines.push_back("");
  lines.insert(lines.end(), usage.about.begin(), usage.about.end());
  lines.push_back("");
  lines.insert(lines.end(), usage.options_about.begin(), usage.options_about.end());
  // The widest option as Characters measures it; the same measure pads each row, so with "--jahr"
  // and "ORDNER" (width 6) every text starts after 2 + 6 + 2 columns. No rows give width 0 and no
  // lines.
  std::size_t width = 0;
  for (const auto& [option, text] : usage.option_rows) width = std::max(width, Characters(option));
  for (const auto& [option, text] : usage.option_rows) {
    lines.push_back(kOptionIndent + option + std::string(width - Characters(option), ' ') + gap + text);
  }
  lines.push_back("");
  lines.push_back("Beispiel " + std::string(usage.answer_file) + " (" + usage.example + "):");
  lines.insert(lines.end(), usage.answers.begin(), usage.answers.end());
  lines.push_back("Dasselbe mit Optionen:");
  lines.push_back(dialogue + " " + usage.options_example);
  lines.push_back("");
  lines.emplace_back(kStatusLine);
  return lines;
}

std::vector<std::string> PeriodOptionsAbout(std::string_view tool) {
  return {
      "Mit Optionen fragt " + std::string(tool) + " nicht und rechnet wie der Dialog mit dem Tag",
      "nach --bis als End-Datum: dieselben Dateien unter denselben Namen.",
  };
}

std::vector<std::pair<std::string, std::string>> PeriodOptionRows(
    std::vector<std::pair<std::string, std::string>> own) {
  // The system's separator in quotes, so the rows say which one the paths must end with.
  const std::string separator = std::string("\"") + kDirSeparator + "\"";
  // Order in the usage: --von and --bis first, then the tool's own rows, the two paths last.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"--von, --bis", "der erste und der letzte Tag, beide gelesen (JJJJ-MM-TT)"}};
  rows.insert(rows.end(), own.begin(), own.end());
  rows.emplace_back("DATENPFAD", "der Daten-Pfad für RW-Dateien, endet mit " + separator);
  rows.emplace_back("ZIELPFAD", "der Daten-Pfad für Ergebnis-Datei, endet mit " + separator);
  return rows;
}

int WriteHelp(Platform& platform, const std::vector<std::string>& usage) {
  const std::string text = Text(usage);
  // Only a result of 0 from WriteOutput counts as written; any other result gives the failure
  // status.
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
                                     const ToolUsage& usage, std::span<const KnownOption> known,
                                     const TakeOptions& take) {
  // No arguments: nothing is parsed or written and `take` is not called, so the dialogue runs.
  if (args.empty()) return std::nullopt;
  const CommandLine line = ParseCommandLine(args, known);
  // A help option asks for the usage, whatever stands beside it, as for
  // every program of the family.
  if (line.help) return WriteHelp(platform, UsageLines(usage));
  // A parse complaint wins and `take` is not called; otherwise an empty result from `take` means
  // the options are accepted.
  std::string complaint = line.complaint.empty() ? take(line) : line.complaint;
  if (complaint.empty()) return std::nullopt;
  return WriteWrongCall(platform, usage.tool, complaint, UsageLines(usage));
}

int RunToolCall(Platform& platform, const std::vector<std::string>& args, const ToolUsage& usage,
                std::span<const KnownOption> known, const TakeOptions& take, const StartBlock& start,
                const std::function<void(Console&, CallForm)>& body) {
  if (const std::optional<int> status = AnswerCommandLine(platform, args, usage, known, take)) return *status;
  // Arguments that reach this line were accepted, so only an empty list means the dialogue.
  const CallForm form = args.empty() ? CallForm::kDialogue : CallForm::kOptions;
  return RunTool(platform, start, [&](Console& console) { body(console, form); });
}

int RunPeriodTool(Platform& platform, const std::vector<std::string>& args, const ToolUsage& usage,
                  std::span<const KnownOption> known, const StartBlock& start, PeriodAnswers& answers,
                  const TakeOptions& take_own, const std::function<void(Console&)>& ask,
                  const std::function<void(Console&)>& work) {
  // On a period complaint `answers` is left untouched; on success it is written before `take_own`
  // runs, even if `take_own` then refuses the line.
  const auto take = [&](const CommandLine& line) {
    std::string complaint;
    const std::optional<PeriodAnswers> given = TakePeriodOptions(line, &complaint);
    if (!given) return complaint;
    answers = *given;
    return take_own ? take_own(line) : std::string();
  };
  return RunToolCall(platform, args, usage, known, take, start, [&](Console& console, CallForm form) {
    // Both forms end in `work`; only the options form shows the summary instead of the questions.
    if (form == CallForm::kDialogue) {
      ask(console);
    } else {
      WritePeriodSummary(console, platform, answers.period);
    }
    work(console);
  });
}

}  // namespace pluv
