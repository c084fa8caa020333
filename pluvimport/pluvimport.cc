#include "pluvimport/pluvimport.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/period.h"
#include "common/printable_name.h"
#include "common/failure.h"
#include "common/product_tree.h"
#include "common/run_frame.h"
#include "common/usage.h"
#include "pluvimport/fetching.h"
#include "pluvimport/hdf5/odim_process.h"
#include "pluvimport/importer.h"
#include "pluvimport/product_job.h"
#include "pluvimport/report.h"
#include "pluvimport/sealed_outcomes.h"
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
// Transfers at once from servers (--verbindungen).
constexpr int kDefaultConnections = 4;
constexpr int kMaxConnections = 8;

// The usage lines, with the folder separator of this system.
std::vector<std::string> Usage() {
  return {
      "Aufruf: pluvimport [--gzip] QUELLE... DATENPFAD",
      "        pluvimport [--gzip] [--reihe betrieb|klima] --von JJJJ-MM-TT --bis JJJJ-MM-TT DATENPFAD",
      "        pluvimport              (fragt nach den Quellen und dem Daten-Pfad)",
      "",
      "Legt die RW-Produkte der Quellen (Ordner, tar-Archive, auch mit gzip oder",
      "bzip2 komprimiert, gzip-, bzip2- und HDF5-Dateien) so im DATENPFAD ab, wie",
      "die Zeitraum-Routinen sie lesen: DATENPFAD" + ProductPathPattern(),
      std::string("Der DATENPFAD endet deshalb mit \"") + kDirSeparator + "\".",
      "Eine QUELLE kann eine Adresse mit http:// oder https:// sein: eine Datei, oder",
      "ein Ordner (endet mit \"/\"), dessen Dateien alle geholt werden.",
      "",
      "  --gzip              legt die Produkte mit gzip komprimiert ab (Name mit",
      "                      \".gz\"), wie alle Routinen sie lesen",
      "  --von, --bis        holt die Stunden dieser Tage (UTC, 00:50 des ersten bis",
      "                      23:50 des letzten) vom Open-Data-Server des DWD, nur was",
      "                      im Baum fehlt oder sich auf dem Server geändert hat",
      "  --reihe R           betrieb (die laufenden Produkte, Vorgabe) oder klima",
      "                      (die reprozessierte Klimatologie 2017.002)",
      "  --server URL        ein anderer Server mit denselben Ordnern (Vorgabe:",
      "                      " + std::string(kDefaultServer) + ")",
      "  --verbindungen N    höchstens N Übertragungen zugleich, 1 bis 8 (Vorgabe: 4)",
      "  --proxy URL         dieser Proxy statt https_proxy/http_proxy",
      "  --ca-datei DATEI    vertraut den Zertifikaten dieser Datei",
      "",
      "Status: 0 alles abgelegt oder schon vorhanden, 1 Fehler oder Konflikte,",
      "2 falscher Aufruf.",
  };
}

// What the command line asks for.
struct Call {
  enum class Kind { kDialogue, kImport, kHelp, kNotUnderstood } kind = Kind::kDialogue;
  std::vector<std::string> sources;
  std::string DatenPfad;
  bool gzip = false;      // lay the products compressed
  std::optional<PeriodRequest> period;  // --von, --bis: a period from the server
  HttpSettings http;
  int connections = kDefaultConnections;
  std::string complaint;  // kNotUnderstood: why
};

// The options of a call.
constexpr KnownOption kOptions[] = {{"--gzip", false}, {"--von"},          {"--bis"},   {"--reihe"},
                                   {"--server"},      {"--verbindungen"}, {"--proxy"}, {"--ca-datei"}};

// The period of --von, --bis, --reihe and --server; a complaint, or "".
std::string TakePeriod(Call& call, const CommandLine& line) {
  if (!line.Has("--von") && !line.Has("--bis")) {
    if (line.Has("--reihe") || line.Has("--server")) return "--reihe und --server nur mit --von und --bis";
    return "";
  }
  std::string complaint;
  const std::optional<DaySpan> days = ParseDaySpan(line.Value("--von"), line.Value("--bis"), &complaint);
  if (!days) return complaint;
  PeriodRequest request;
  request.first = days->first;
  request.last = days->last;
  const std::string& reihe = line.Value("--reihe");
  if (reihe == "klima") {
    request.series = Series::kClimatology;
  } else if (line.Has("--reihe") && reihe != "betrieb") {
    return "--reihe ist betrieb oder klima: \"" + PrintableName(reihe) + "\"";
  }
  if (line.Has("--server")) {
    const std::string& server = line.Value("--server");
    if (!IsWebAddress(server)) return "--server braucht eine Adresse mit http:// oder https://";
    request.server = server.ends_with('/') ? server : server + "/";
  }
  call.period = request;
  return "";
}

// The settings of the transfers; a complaint, or "".
std::string TakeHttpSettings(Call& call, const CommandLine& line) {
  call.http.proxy = line.Value("--proxy");
  call.http.ca_file = line.Value("--ca-datei");
  if (line.Has("--verbindungen")) {
    const std::string& value = line.Value("--verbindungen");
    const bool good = value.size() == 1 && value[0] >= '1' && value[0] - '0' <= kMaxConnections;
    if (!good) return "--verbindungen braucht eine Zahl von 1 bis " + std::to_string(kMaxConnections);
    call.connections = value[0] - '0';
  }
  return "";
}

Call ParseCall(const std::vector<std::string>& args) {
  Call call;
  if (args.empty()) return call;
  call.kind = Call::Kind::kImport;
  const CommandLine line = ParseCommandLine(args, kOptions);
  auto not_understood = [&](std::string complaint) {
    call.kind = Call::Kind::kNotUnderstood;
    call.complaint = std::move(complaint);
    return call;
  };
  if (line.help) {
    call.kind = Call::Kind::kHelp;
    return call;
  }
  if (!line.complaint.empty()) return not_understood(line.complaint);
  call.gzip = line.Has("--gzip");
  if (const std::string complaint = TakeHttpSettings(call, line); !complaint.empty()) return not_understood(complaint);
  if (const std::string complaint = TakePeriod(call, line); !complaint.empty()) return not_understood(complaint);
  std::vector<std::string> operands = line.operands;
  if (call.period && operands.size() != 1) {
    return not_understood(operands.empty() ? "Daten-Pfad fehlt" : "mit --von und --bis nur der Daten-Pfad");
  }
  if (!call.period && operands.size() < 2) {
    return not_understood(operands.empty() ? "Quelle und Daten-Pfad fehlen" : "Daten-Pfad fehlt");
  }
  // The period tools join the data path as typed: without its final "/" the
  // products would land where they never look. The dialogue warns; a
  // command line is refused before anything is read.
  if (std::string complaint = SeparatorComplaint("Daten-Pfad", operands.back()); !complaint.empty()) {
    return not_understood(std::move(complaint));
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
    console.WritePrompt("Quelle (Ordner, Archiv, Datei oder http(s)-Adresse; leer = fertig): ");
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
  // Servers are asked only when a source is a web address, or for a period.
  const bool fetching =
      call.period || std::any_of(call.sources.begin(), call.sources.end(), [](const std::string& source) {
        return IsWebAddress(source);
      });
  TargetTree tree(call.DatenPfad, call.gzip ? TargetTree::Packing::kGzip : TargetTree::Packing::kPlain);
  // A fetch, often the first run of a new tree, makes its data path.
  if (fetching && tree.MakeDataPath()) console.WriteLine("Daten-Pfad angelegt: " + PrintableName(call.DatenPfad));
  tree.CheckDataPath();
  if (call.period) tree.RefuseOtherSeries(SeriesVersion(call.period->series));
  tree.RemoveLeftovers();

  // HDF5 files are read in helper processes, one for each core, two at most.
  const int cores = CoresOfThisProcess();
  OdimProcess odim(ThisProgram(), std::min(cores, kMaxOdimHelpers));
  StampOrder order;
  NamedSources named;
  Tally tally;
  const bool on_terminal = platform.OutputIsTerminal();
  Progress progress(console, on_terminal);
  std::optional<HttpClient> http;
  if (fetching) {
    http.emplace(call.http);
    tally.SetFetching();
  }
  Fetching* settling = nullptr;  // the fetching, while it settles what the outcomes tell of its files
  const auto report = [&](const Outcome& outcome) {
    tally.Add(outcome);
    // On a terminal the progress line tells of the files fetched.
    const bool quiet = outcome.kind == Outcome::Kind::kFetched && on_terminal;
    const std::string line = quiet ? "" : ReportLine(outcome);
    if (!line.empty()) {
      progress.Clear();
      console.WriteLine(line);
    }
  };
  // Products read from compressed data wait for the checksums that cover
  // them before they are named.
  SealedOutcomes sealed(tree);
  const auto tell = [&](const Outcome& told) {
    const Outcome outcome = named.Judge(told);
    report(outcome);
    // A fetched archive is noted once what it held lies durably in the
    // tree: a later run fetches it again only when it changed or held an
    // hour that the tree lacks then. Never after the tree failed: then
    // outcomes come even behind a gap.
    if (settling != nullptr) {
      for (const Outcome& more : settling->Settle(outcome)) report(more);
    }
  };
  const int threads =
      std::clamp(kWorkersPerCore * cores, kWorkersPerCore, kMaxWorkers);
  Workers workers(
      threads, [&](Job& job) { return ProcessJob(job, tree, odim, order); },
      [&](const Outcome& delivered) {
        for (const Outcome& told : sealed.Take(delivered)) tell(told);
        progress.Update(tally.ProductsDone());
      });
  auto write_summary = [&] {
    progress.Clear();
    console.WriteBlankLine();
    for (const std::string& line : tally.SummaryLines()) console.WriteLine(line);
  };
  try {
    Importer importer(workers, call.DatenPfad);
    std::optional<Fetching> fetch;
    if (http) {
      fetch.emplace(*http, importer, tree, call.DatenPfad, call.connections, progress);
      settling = &*fetch;
    }
    if (call.period) {
      for (const std::string& line : fetch->PlanPeriod(*call.period)) console.WriteLine(line);
      fetch->FetchPlanned();
    }
    for (const std::string& source : call.sources) {
      if (IsWebAddress(source)) {
        fetch->FetchAddress(source);
      } else {
        importer.ImportSource(source);
      }
    }
    workers.Finish();
    settling = nullptr;
    tree.Finish();
  } catch (const Exception& failure) {
    // The tree failed, or refused the products: what was done is counted
    // and made durable, then the report ends the run.
    settling = nullptr;
    sealed.Abandon();
    const auto* refusal = dynamic_cast<const EInOutError*>(&failure);
    const std::size_t dropped = workers.Abandon();
    tally.SetNotLaid(dropped + sealed.dropped(),
                     /*run_again_helps=*/refusal == nullptr || refusal->code() != kOtherSeries);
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
