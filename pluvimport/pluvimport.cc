#include "pluvimport/pluvimport.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/console.h"
#include "common/failure.h"
#include "common/product_tree.h"
#include "common/run_frame.h"
#include "common/usage.h"
#include "pluvimport/hdf5/odim_process.h"
#include "pluvimport/importer.h"
#include "pluvimport/product_job.h"
#include "pluvimport/report.h"
#include "pluvimport/this_process.h"
#include "pluvimport/tree/target_tree.h"
#include "pluvimport/workers.h"

namespace pluv {

namespace {

const StartBlock kStartBlock{{
    "Einlesen von RADOLAN RW Lieferungen (tar-Archive, gzip, bzip2, HDF5)",
    "Ablage als RW binär Dateien für die Zeitraum-Routinen  (Version: 12.2026.1)",
    " ",
}};

// Each product is forced to the disk before it gets its name: while one
// worker waits for the disk, others inflate, check and write.
constexpr int kWorkersPerCore = 4;
constexpr int kMaxWorkers = 8;
// HDF5 helpers: one a core, but no more than two (they convert hundreds of
// products a second, and each takes memory of its own).
constexpr int kMaxOdimHelpers = 2;

// The usage lines, with the folder separator of this system.
std::vector<std::string> Usage() {
  return {
      "Aufruf: pluvimport [--gzip] QUELLE... DATENPFAD",
      "        pluvimport              (fragt nach den Quellen und dem Daten-Pfad)",
      "",
      "Legt die RW-Produkte der Quellen (Ordner, tar-Archive, auch mit gzip oder",
      "bzip2 komprimiert, gzip-, bzip2- und HDF5-Dateien) so im DATENPFAD ab, wie",
      "die Zeitraum-Routinen sie lesen: DATENPFAD" + ProductPathPattern(),
      std::string("Der DATENPFAD endet deshalb mit \"") + kDirSeparator + "\".",
      "",
      "  --gzip  legt die Produkte mit gzip komprimiert ab (Name mit \".gz\"), wie alle",
      "          Routinen sie lesen",
      "",
      "Status: 0 alles abgelegt oder schon vorhanden, 1 Fehler oder Konflikte,",
      "2 falscher Aufruf.",
  };
}

// True for a data path that ends with a folder separator (on Windows "\\"
// or "/").
bool EndsWithSeparator(const std::string& path) { return !path.empty() && IsSeparator(path.back()); }

// What the command line asks for.
struct Call {
  enum class Kind { kDialogue, kImport, kHelp, kNotUnderstood } kind = Kind::kDialogue;
  std::vector<std::string> sources;
  std::string DatenPfad;
  bool gzip = false;      // lay the products compressed
  std::string complaint;  // kNotUnderstood: why
};

Call ParseCall(const std::vector<std::string>& args) {
  Call call;
  if (args.empty()) return call;
  call.kind = Call::Kind::kImport;
  std::vector<std::string> operands;
  bool options_end = false;
  for (const std::string& arg : args) {
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && IsHelpOption(arg)) {
      call.kind = Call::Kind::kHelp;
      return call;
    } else if (!options_end && arg == "--gzip") {
      call.gzip = true;
    } else if (!options_end && arg.size() > 1 && arg.starts_with('-')) {
      call.kind = Call::Kind::kNotUnderstood;
      call.complaint = "unbekannte Option " + PrintableName(arg);
      return call;
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() < 2) {
    call.kind = Call::Kind::kNotUnderstood;
    call.complaint = operands.empty() ? "Quelle und Daten-Pfad fehlen" : "Daten-Pfad fehlt";
    return call;
  }
  // The period tools join the data path as typed: without its final "/" the
  // products would land where they never look. The dialogue warns; a
  // command line, often in a script, is refused before anything is read
  // (an empty data path there is more likely an unset variable than the
  // working folder).
  if (!EndsWithSeparator(operands.back())) {
    call.kind = Call::Kind::kNotUnderstood;
    call.complaint = std::string("Daten-Pfad muss mit \"") + kDirSeparator + "\" enden: \"" +
                     PrintableName(operands.back()) + "\"";
    return call;
  }
  call.DatenPfad = operands.back();
  operands.pop_back();
  call.sources = std::move(operands);
  return call;
}

// A data path that ends with a year and a month folder would put the
// products a year and a month deeper: a warning that names the one meant.
void WarnOfYearAndMonth(Console& console, const std::string& data_path) {
  const std::optional<std::string> meant = DataPathAboveYearAndMonth(data_path);
  if (!meant) return;
  std::string line = "Warnung: Der Daten-Pfad endet mit den Ordnern von Jahr und Monat, die Produkte kommen nach ";
  line += PrintableName(data_path);
  line.append("JJJJ").append(kDirSeparator).append("MM").append(kDirSeparator);
  line += "; gemeint ist wohl ";
  if (meant->empty()) {
    line += "der Arbeitsordner";
  } else {
    line.append("\"").append(PrintableName(*meant)).append("\"");
  }
  console.WriteLine(line);
}

// Asks for the sources until an empty answer, then for the data path (again
// until it ends with a separator, or is empty: the working folder) and
// whether to lay the products compressed.
void AskSources(Console& console, Call* call) {
  for (;;) {
    console.WritePrompt("Quelle (Ordner, Archiv oder Datei; leer = fertig): ");
    std::string source = console.ReadLineAnswer();
    if (source.empty()) break;
    call->sources.push_back(std::move(source));
  }
  for (;;) {
    console.WritePrompt("Daten-Pfad für RW-Dateien (d:\\rw-format\\): ");
    // Without an answer there is no tree to lay the products into.
    if (console.InputEnded()) throw EInOutError(kReadPastEnd);
    call->DatenPfad = console.ReadLineAnswer();
    if (call->DatenPfad.empty() || EndsWithSeparator(call->DatenPfad)) break;
    // The period tools join the data path as typed: the products would
    // land where they never look.
    console.WriteLine(std::string("Der Daten-Pfad muss mit \"") + kDirSeparator +
                      "\" enden, sonst hießen die Jahres-Ordner " + PrintableName(call->DatenPfad) + "JJJJ.");
  }
  WarnOfYearAndMonth(console, call->DatenPfad);
  console.WritePrompt("RW-Dateien komprimiert ablegen (j/n): ");
  const std::string packed = console.ReadShortAnswer(1);
  call->gzip = packed == "j" || packed == "J";
  console.WriteBlankLine();
}

int Import(Platform& platform, Console& console, Call& call) {
  if (call.kind == Call::Kind::kDialogue) AskSources(console, &call);
  if (call.kind != Call::Kind::kDialogue) WarnOfYearAndMonth(console, call.DatenPfad);
  TargetTree tree(call.DatenPfad, call.gzip ? TargetTree::Packing::kGzip : TargetTree::Packing::kPlain);
  tree.CheckDataPath();
  tree.RemoveLeftovers();

  // HDF5 files are read in helper processes, one for each core, two at most.
  const int cores = CoresOfThisProcess();
  OdimProcess odim(ThisProgram(), std::min(cores, kMaxOdimHelpers));
  StampOrder order;
  NamedSources named;
  Tally tally;
  Progress progress(console, platform.OutputIsTerminal());
  const int threads =
      std::clamp(kWorkersPerCore * cores, kWorkersPerCore, kMaxWorkers);
  Workers workers(
      threads, [&](Job& job) { return ProcessJob(job, tree, odim, order); },
      [&](const Outcome& delivered) {
        const Outcome outcome = named.Judge(delivered);
        tally.Add(outcome);
        const std::string line = ReportLine(outcome);
        if (!line.empty()) {
          progress.Clear();
          console.WriteLine(line);
        }
        progress.Update(tally.ProductsDone());
      });
  auto write_summary = [&] {
    progress.Clear();
    console.WriteBlankLine();
    for (const std::string& line : tally.SummaryLines()) console.WriteLine(line);
  };
  try {
    Importer importer(workers, call.DatenPfad);
    for (const std::string& source : call.sources) importer.ImportSource(source);
    workers.Finish();
    tree.Finish();
  } catch (const Exception&) {
    // The tree failed: what was done is counted and made durable, then the
    // report ends the run.
    tally.SetNotLaid(workers.Abandon());
    try {
      tree.Finish();
    } catch (const Exception&) {
      // The failure reported is the first one.
    }
    write_summary();
    throw;
  }
  write_summary();
  return tally.ExitStatus();
}

}  // namespace

int RunPluvimport(Platform& platform, const std::vector<std::string>& args) {
  Call call = ParseCall(args);
  if (call.kind == Call::Kind::kHelp) return WriteHelp(platform, Usage());
  if (call.kind == Call::Kind::kNotUnderstood) {
    return WriteWrongCall(platform, "pluvimport", call.complaint, Usage());
  }
  return RunToolWithStatus(platform, kStartBlock,
                           [&](Console& console) { return Import(platform, console, call); });
}

}  // namespace pluv
