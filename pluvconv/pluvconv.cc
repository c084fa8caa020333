#include "pluvconv/pluvconv.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/console.h"
#include "common/gzip_file.h"
#include "common/printable_name.h"
#include "common/product_tree.h"
#include "common/projection.h"
#include "common/raster.h"
#include "common/run_frame.h"
#include "common/rw_product.h"
#include "common/usage.h"
#include "pluvconv/converting.h"

namespace pluv {

namespace {

const StartBlock kStartBlock{
    {" ",
     "Routine zum Einlesen und Umwandeln von RADOLAN RW binär Dateien",
     "Ausgabe in ASCII Format für ArcGIS Raster  (Version: 09.2016.1)",
     " ",
     "RADOLAN binär Dateiname: raa01-rw_10000-JJMMTTHHMM-dwd---bin.gz  (Binär Format)",
     "AUSGABE ASCII Dateiname: raa01-rw_10000-JJMMTTHHMM-dwd---asc.asc (ASCII Format)",
     " "},
    /*separate_time_reading=*/true};

// What pluvconv --help shows.
ToolUsage Usage() {
  return {
      "pluvconv",
      "konv.txt",
      {
          "Wandelt RW-Produkte des Arbeitsordners (raa01-rw_10000-JJMMTTHHmm-dwd---bin,",
          "auch als .gz) in ASCII-Raster für ArcGIS um (…-dwd---asc.asc und .prj).",
          "Fragt je Produkt nach Jahr, Monat, Tag, Stunde und Minute, jede Antwort",
          "zweistellig (14 für 2014, 08 für August), dann nach dem nächsten Produkt,",
          "bis die Eingabe endet; eines, das es nicht gibt, wird neu erfragt.",
      },
      {"[--ziel ORDNER] PRODUKT..."},
      {
          "Mit Optionen fragt pluvconv nicht und wandelt die genannten Produkte um, jedes",
          "wie der Dialog; die Raster kommen in ORDNER, sonst neben jedes Produkt.",
      },
      {{"--ziel ORDNER", std::string("der Ordner der Raster, endet mit \"") + kDirSeparator + "\""},
       {"PRODUKT", "eine Datei …-dwd---bin oder …-dwd---bin.gz, mit ihrem Pfad"}},
      "3.8.2014 09:50 Uhr und 10.8.2014 20:50 Uhr",
      {"14", "08", "03", "09", "50", "14", "08", "10", "20", "50"},
      "--ziel " + SystemPath("raster/ raa01-rw_10000-1408030950-dwd---bin ") +
          "raa01-rw_10000-1408102050-dwd---bin.gz",
  };
}

constexpr std::size_t kAnswerLength = 2;
// The options of a call.
constexpr KnownOption kOptions[] = {{"--ziel"}};
// What the name of a raster ends with, in place of the product's kProductSuffix.
constexpr char kRasterSuffix[] = "-dwd---asc.asc";

// The state of a run.
struct Pluvconv {
  std::string Jahr, Monat, Tag, Stunde, Minute;
  std::string NameDatei;  // "raa01-rw_10000-" and the five answers
  std::string DateiName;  // the product's name, then the raster's
  std::vector<std::int32_t> FeldWert = std::vector<std::int32_t>(kCells, 0);
  // Called with options: the products named, and the folder of the rasters
  // ("" for beside each product).
  std::vector<std::string> products;
  std::string Ziel;
};

// The reader of the products and the writer of the rasters, one each for a run.
struct Files {
  explicit Files(Platform& platform) : f(platform), fi(platform) {}
  RwReader f;
  RasterWriter fi;
};

// Converts the product `product` into the raster `raster`, telling of it on the console.
void ConvertProduct(Platform& platform, Console& console, Pluvconv& s, Files& files, const std::string& product,
                    const std::string& raster) {
  RwReader& f = files.f;
  RasterWriter& fi = files.fi;
  console.WriteBlankLine();
  console.WriteLine("Folgende Datei wird umgewandelt: " + product);
  console.WriteBlankLine();
  f.OpenRwProduct(product);
  fi.OpenRaster(raster, kNoDataProduct);
  f.SkipRwHeader(&console);
  console.WriteLine(" ");
  // Every raster shows its own product only: no cell is carried over
  // from a product converted earlier in the run.
  std::fill(s.FeldWert.begin(), s.FeldWert.end(), 0);
  f.ReadRwCells([&](const RwCells& cells) { StoreCells(cells, s.FeldWert.data()); });
  fi.WriteRasterCells(s.FeldWert.data());
  f.CloseRwProduct();
  fi.CloseRaster();
  WriteProjectionFile(platform, raster);
  console.WriteBlankLine();
  console.WriteLine("Nächste Datei: ");
  console.WriteBlankLine();
}

// The dialogue: asks for one product after the other until the input ends.
void AskAndConvert(Platform& platform, Console& console, Pluvconv& s) {
  Files files(platform);
  for (;;) {
    console.WritePrompt("Jahr   (JJ): ");
    if (console.InputEnded()) return;  // nobody is left to answer
    s.Jahr = console.ReadShortAnswer(kAnswerLength);
    console.WritePrompt("Monat  (MM): ");
    s.Monat = console.ReadShortAnswer(kAnswerLength);
    console.WritePrompt("Tag    (TT): ");
    s.Tag = console.ReadShortAnswer(kAnswerLength);
    console.WritePrompt("Stunde (HH): ");
    s.Stunde = console.ReadShortAnswer(kAnswerLength);
    console.WritePrompt("Minute (MM): ");
    s.Minute = console.ReadShortAnswer(kAnswerLength);

    s.NameDatei = std::string(kProductPrefix) + s.Jahr + s.Monat + s.Tag + s.Stunde + s.Minute;
    s.DateiName = s.NameDatei + std::string(kProductSuffix);
    // The product as it is, else kept with gzip; the raster is named as always.
    if (!platform.FileExists(s.DateiName) && !platform.FileExists(s.DateiName.append(kGzipSuffix))) {
      continue;
    }
    ConvertProduct(platform, console, s, files, s.DateiName, s.NameDatei + kRasterSuffix);
  }
}

// The length of the end of a product's name that the raster's name does not
// keep: kProductSuffix, with or without kGzipSuffix; 0 for another name.
std::size_t ProductEnd(std::string_view name) {
  for (const std::string_view gzip : {std::string_view(kGzipSuffix), std::string_view()}) {
    if (name.ends_with(gzip) && name.substr(0, name.size() - gzip.size()).ends_with(kProductSuffix)) {
      return kProductSuffix.size() + gzip.size();
    }
  }
  return 0;
}

// The answers given as options; a complaint, or "". Every product named
// must be there before anything is converted.
std::string TakeAnswers(Platform& platform, const CommandLine& line, Pluvconv& s) {
  if (line.Has("--ziel")) {
    s.Ziel = line.Value("--ziel");
    if (std::string complaint = SeparatorComplaint("--ziel", s.Ziel); !complaint.empty()) return complaint;
  }
  if (line.operands.empty()) return "PRODUKT fehlt";
  for (const std::string& product : line.operands) {
    if (ProductEnd(product) == 0) {
      return "PRODUKT braucht einen Namen auf " + std::string(kProductSuffix) + " oder " +
             std::string(kProductSuffix) + std::string(kGzipSuffix) + ": \"" + PrintableName(product) + "\"";
    }
    if (!platform.FileExists(product)) return "Produkt nicht gefunden: \"" + PrintableName(product) + "\"";
  }
  s.products = line.operands;
  return "";
}

// Called with options: converts the products named, each into a raster of
// the name the dialogue gives it, in the folder Ziel or beside the product.
void ConvertNamed(Platform& platform, Console& console, Pluvconv& s) {
  Files files(platform);
  for (const std::string& product : s.products) {
    std::size_t name_at = product.size();
    while (name_at > 0 && !IsSeparator(product[name_at - 1])) --name_at;
    const std::string folder = s.Ziel.empty() ? product.substr(0, name_at) : s.Ziel;
    const std::string raster =
        folder + product.substr(name_at, product.size() - name_at - ProductEnd(product)) + kRasterSuffix;
    ConvertProduct(platform, console, s, files, product, raster);
  }
}

}  // namespace

int RunPluvconv(Platform& platform, const std::vector<std::string>& args) {
  Pluvconv s;
  return RunToolCall(platform, args, Usage(), kOptions,
                     [&](const CommandLine& line) { return TakeAnswers(platform, line, s); }, kStartBlock,
                     [&](Console& console, CallForm form) {
                       if (form == CallForm::kDialogue) {
                         AskAndConvert(platform, console, s);
                       } else {
                         ConvertNamed(platform, console, s);
                       }
                     });
}

}  // namespace pluv
