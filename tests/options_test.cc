// The four tools called with options, end to end: each run against the
// dialogue with the same answers (the same files byte for byte under the
// same names, the same status, the transcript without the questions),
// wrong calls, pluvconv's rasters into a folder of their own, and answer
// files that begin with a byte-order mark.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "period_tools.h"

namespace pluv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The names of the files and folders below `dir`, with their sizes.
std::map<std::string, std::uintmax_t> Listing(const std::string& dir) {
  std::map<std::string, std::uintmax_t> listing;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    listing[fs::relative(entry.path(), dir).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return listing;
}

std::string Iso(sys_days day) {
  const year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return text;
}

// The three date answers of the dialogue for `day`.
std::string DateAnswers(sys_days day) {
  const year_month_day ymd{day};
  return std::to_string(int(ymd.year())) + "\n" + std::to_string(unsigned(ymd.month())) + "\n" +
         std::to_string(unsigned(ymd.day())) + "\n";
}

// A period tool and the same answers given both ways: between the dates and
// the paths in the dialogue, as options beside --von, --bis and the paths.
struct ToolAnswers {
  std::string tool;
  std::string answers;
  std::vector<std::string> options;
};

const ToolAnswers kToolAnswers[] = {
    {"pluvaccum", "", {}},
    // Numbers as the dialogue takes them: hexadecimal, negative, more than
    // four characters (cut to four in the name).
    {"pluvcount", "0\n$10\n150\n-5\n12345\n", {"--schwellen", "0,$10,150,-5,12345"}},
    {"pluvscan", "150\n352\n543\n259\n529\n", {"--schwelle", "150", "--fenster", "352,543,259,529"}},
    // Without --fenster the whole grid, as the answers 1, 900, 1, 900.
    {"pluvscan", "400\n1\n900\n1\n900\n", {"--schwelle=400"}},
};

class Options : public PeriodToolTest {
 protected:
  // The products of 1 June 2016 (hour 3 missing, hour 8 only at minute 45)
  // and of the morning of 2 June under data/, the same kept with gzip
  // under gz/.
  void LayTrees() {
    for (int day = 1; day <= 2; ++day) {
      for (int hour = 0; hour < (day == 1 ? 24 : 12); ++hour) {
        if (hour == 3) continue;
        const int minute = hour == 8 ? 45 : 50;
        const std::string product =
            rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, day, hour, minute)), rwgen::RainField(hour + 24 * day));
        const std::string name = "2016/06/" + rwgen::ProductName(2016, 6, day, hour, minute);
        fs::create_directories(dir_ / "data/2016/06");
        fs::create_directories(dir_ / "gz/2016/06");
        rwgen::WriteFile(dir_ / ("data/" + name), product);
        rwgen::WriteFile(dir_ / ("gz/" + name + ".gz"), rwgen::GzipMember(product));
      }
    }
  }
  RunResult RunWith(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                    RunOptions options = {}) {
    options.args = args;
    return Run(program, input, options);
  }
};

TEST_F(Options, WriteWhatTheDialogueWritesWithTheDayAfterBis) {
  LayTrees();
  struct Days {
    const char* name;
    sys_days von, bis;
    int status;
  };
  const Days periods[] = {
      {"one_day", sys_days{2016y / 6 / 1}, sys_days{2016y / 6 / 1}, 0},
      {"a_few_days", sys_days{2016y / 5 / 31}, sys_days{2016y / 6 / 2}, 0},
      {"past_the_data", sys_days{2016y / 6 / 2}, sys_days{2016y / 6 / 4}, 0},
      {"no_product", sys_days{2016y / 6 / 10}, sys_days{2016y / 6 / 10}, 1},
  };
  for (const std::string tree : {"data/", "gz/"}) {
    for (const ToolAnswers& tool : kToolAnswers) {
      for (const Days& span : periods) {
        const std::string what = tool.tool + " " + tree + " " + span.name;
        Empty(dir_ / "out");
        const RunResult dialogue = Run(tool.tool, DateAnswers(span.von) + DateAnswers(span.bis + days{1}) +
                                                      tool.answers + tree + "\nout/\n");
        const std::map<std::string, std::string> dialogue_files = FilesBelow(dir_ / "out");

        Empty(dir_ / "out");
        std::vector<std::string> args = tool.options;
        args.insert(args.end(), {"--von", Iso(span.von), "--bis", Iso(span.bis), Native(tree), Native("out/")});
        const RunResult options = RunWith(tool.tool, args);
        EXPECT_EQ(dialogue.status, span.status) << what;
        EXPECT_EQ(options.status, dialogue.status) << what;
        EXPECT_EQ(AfterBanner(options.output), WithoutQuestions(dialogue.output)) << what;
        EXPECT_FALSE(dialogue_files.empty() && span.status == 0) << what;
        EXPECT_TRUE(FilesBelow(dir_ / "out") == dialogue_files) << what;
      }
    }
  }
}

// pluvconv called with products converts each as the dialogue does when
// asked for it in the product's folder: the same rasters, the same lines.
TEST_F(Options, PluvconvConvertsTheNamedProductsAsTheDialogueDoes) {
  LayTrees();
  const std::string folder = dir_ / "data/2016/06";
  fs::copy_file(dir_ / ("gz/2016/06/" + rwgen::ProductName(2016, 6, 1, 8, 45) + ".gz"),
                folder + "/" + rwgen::ProductName(2016, 6, 1, 8, 45) + ".gz");
  fs::remove(folder + "/" + rwgen::ProductName(2016, 6, 1, 8, 45));
  const RunResult dialogue = RunProgram("pluvconv", folder, "16\n06\n01\n00\n50\n16\n06\n01\n08\n45\n16\n06\n02\n11\n50\n");
  EXPECT_EQ(dialogue.status, 0);
  std::map<std::string, std::string> dialogue_files = FilesBelow(folder);
  for (const std::string stamp : {"1606010050", "1606010845", "1606021150"}) {
    const std::string raster = "raa01-rw_10000-" + stamp + "-dwd---asc.";
    EXPECT_TRUE(dialogue_files.count(raster + "asc") == 1 && dialogue_files.count(raster + "prj") == 1) << raster;
    fs::remove(folder + "/" + raster + "asc");
    fs::remove(folder + "/" + raster + "prj");
  }
  // Named with their paths from another folder, the rasters come beside them.
  const RunResult options =
      RunWith("pluvconv", {Native("data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50)),
                           Native("data/2016/06/" + rwgen::ProductName(2016, 6, 1, 8, 45) + ".gz"),
                           Native("data/2016/06/" + rwgen::ProductName(2016, 6, 2, 11, 50))});
  EXPECT_EQ(options.status, 0);
  EXPECT_TRUE(FilesBelow(folder) == dialogue_files);
  // The transcript is the dialogue's without its prompts, with the paths as named.
  std::string expected = AfterBanner(dialogue.output);
  const std::string prompts = "Jahr   (JJ): Monat  (MM): Tag    (TT): Stunde (HH): Minute (MM): ";
  for (std::size_t at; (at = expected.find(prompts)) != std::string::npos;) expected.erase(at, prompts.size());
  ASSERT_TRUE(expected.ends_with("Jahr   (JJ): "));
  expected.resize(expected.size() - std::string("Jahr   (JJ): ").size());
  for (const std::string& name : {rwgen::ProductName(2016, 6, 1, 0, 50), rwgen::ProductName(2016, 6, 1, 8, 45) + ".gz",
                                 rwgen::ProductName(2016, 6, 2, 11, 50)}) {
    const std::size_t at = expected.find(": " + name + "\r\n");
    ASSERT_NE(at, std::string::npos) << name;
    expected.insert(at + 2, Native("data/2016/06/"));
  }
  EXPECT_EQ(AfterBanner(options.output), expected);
}

// A shared archive that users may only read: with --ziel the rasters land
// in a folder of their own and nothing is written beside the products.
TEST_F(Options, PluvconvWritesIntoZielFromAFolderThatCannotBeWritten) {
  fs::permissions(dir_.path(), fs::perms::all);
  fs::create_directories(dir_ / "archiv");
  fs::create_directories(dir_ / "out");
  const std::vector<std::string> names = {rwgen::ProductName(2016, 6, 1, 0, 50),
                                          rwgen::ProductName(2016, 6, 1, 1, 50) + ".gz",
                                          rwgen::ProductName(2016, 6, 1, 2, 45)};
  std::vector<std::string> rasters;
  for (int hour = 0; hour < 3; ++hour) {
    const std::string product = rwgen::Product(rwgen::Header(rwgen::Stamp(2016, 6, 1, hour, hour == 2 ? 45 : 50)),
                                               rwgen::RainField(hour));
    rwgen::WriteFile(dir_ / ("archiv/" + names[hour]), hour == 1 ? rwgen::GzipMember(product) : product);
    // What the dialogue makes of the product in a folder it may write.
    fs::create_directories(dir_ / "beside");
    rwgen::WriteFile(dir_ / ("beside/" + names[hour]), hour == 1 ? rwgen::GzipMember(product) : product);
  }
  const RunResult beside = RunProgram("pluvconv", dir_ / "beside", "16\n06\n01\n00\n50\n16\n06\n01\n01\n50\n16\n06\n01\n02\n45\n");
  EXPECT_EQ(beside.status, 0);
  const std::map<std::string, std::string> expected = FilesBelow(dir_ / "beside");

  // Where the system lets us, the archive cannot be written by the user
  // who converts: a user without rights over it (as root, whom no mode
  // stops, the user nobody). Under Wine, or as root without setpriv, the
  // folder stays writable and only its unchanged listing tells.
  RunOptions as;
  const bool read_only = !TargetIsWindows() && WhyNotUnprivileged().empty();
  if (read_only) {
    as = Unprivileged();
    fs::permissions(dir_ / "out", fs::perms::all);
    const fs::perms read = fs::perms::owner_read | fs::perms::others_read;
    for (const std::string& name : names) fs::permissions(dir_ / ("archiv/" + name), read);
    fs::permissions(dir_ / "archiv", read | fs::perms::owner_exec | fs::perms::others_exec);
    // The dialogue, which writes beside the products, is refused there.
    const RunResult refused = RunProgram("pluvconv", dir_ / "archiv", "16\n06\n01\n00\n50\n", as);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.output.ends_with("EInOutError: Dateizugriff verweigert\r\n")) << refused.output;
  }
  const auto listing = Listing(dir_ / "archiv");
  std::vector<std::string> args = {"--ziel", Native("out/")};
  for (const std::string& name : names) args.push_back(Native("archiv/" + name));
  const RunResult run = RunWith("pluvconv", args, "", as);
  EXPECT_EQ(run.status, 0) << run.output;
  std::map<std::string, std::string> made = FilesBelow(dir_ / "out");
  for (const std::string& name : names) made[name] = ReadWholeFile(dir_ / ("archiv/" + name));
  EXPECT_TRUE(made == expected);
  EXPECT_EQ(Listing(dir_ / "archiv"), listing);
  fs::permissions(dir_ / "archiv", fs::perms::owner_all);
}

// A wrong value is a complaint with the usage on standard error, status 2,
// and nothing is made; the complaint says what is wrong.
TEST_F(Options, WrongCallsAreComplaints) {
  LayTrees();
  fs::create_directories(dir_ / "out");
  fs::create_directories(dir_ / ("ordner/" + rwgen::ProductName(2016, 6, 1, 0, 50)));
  const std::string sep = TargetSeparator();
  const std::vector<std::string> period = {"--von", "2016-06-01", "--bis", "2016-06-01"};
  auto with = [&](std::vector<std::string> before, std::vector<std::string> after = {"data/", "out/"}) {
    before.insert(before.end(), period.begin(), period.end());
    for (const std::string& arg : after) before.push_back(Native(arg));
    return before;
  };
  const std::string product = Native("data/2016/06/" + rwgen::ProductName(2016, 6, 1, 0, 50));
  struct Case {
    std::string tool;
    std::vector<std::string> args;
    std::string complaint;
  };
  const std::vector<Case> cases = {
      {"pluvaccum", {"data/", "out/"}, "--von und --bis fehlen"},
      {"pluvaccum", {"--von", "2016-06-01", "data/", "out/"}, "--von und --bis nur zusammen"},
      {"pluvaccum", {"--von", "1.6.2016", "--bis", "2016-06-01", "data/", "out/"},
       "--von braucht einen Tag als JJJJ-MM-TT: \"1.6.2016\""},
      {"pluvaccum", {"--von", "2016-06-01", "--bis", "2016-06-31", "data/", "out/"},
       "--bis braucht einen Tag als JJJJ-MM-TT: \"2016-06-31\""},
      {"pluvaccum", {"--von", "2016-06-02", "--bis", "2016-06-01", "data/", "out/"}, "--bis liegt vor --von"},
      {"pluvaccum", {"--von", "9999-12-01", "--bis", "9999-12-31", "data/", "out/"}, "--bis liegt nach 9999-12-30"},
      {"pluvaccum", with({}, {}), "Daten-Pfad und Ziel-Pfad fehlen"},
      {"pluvaccum", with({}, {"data/"}), "Ziel-Pfad fehlt"},
      {"pluvaccum", with({}, {"data/", "out/", "summe.txt"}), "unbekanntes Argument \"summe.txt\""},
      {"pluvaccum", with({}, {"data", "out/"}), "Daten-Pfad muss mit \"" + sep + "\" enden: \"data\""},
      {"pluvaccum", with({}, {"data/", ""}), "Ziel-Pfad muss mit \"" + sep + "\" enden: \"\""},
      {"pluvaccum", with({"--schwelle", "5"}), "unbekannte Option --schwelle"},
      {"pluvcount", with({}), "--schwellen fehlt"},
      {"pluvcount", with({"--schwellen", "50,100,150,300"}),
       "--schwellen braucht fünf ganze Zahlen, durch Kommas getrennt: \"50,100,150,300\""},
      {"pluvcount", with({"--schwellen", "50,100,1.5,300,500"}),
       "--schwellen braucht fünf ganze Zahlen, durch Kommas getrennt: \"50,100,1.5,300,500\""},
      {"pluvcount", with({"--schwellen", "50,100,150,300,500,"}),
       "--schwellen braucht fünf ganze Zahlen, durch Kommas getrennt: \"50,100,150,300,500,\""},
      {"pluvcount", with({"--schwellen=50,100,,300,500"}),
       "--schwellen braucht fünf ganze Zahlen, durch Kommas getrennt: \"50,100,,300,500\""},
      {"pluvscan", with({}), "--schwelle fehlt"},
      {"pluvscan", with({"--schwelle", "15 mm"}), "--schwelle braucht eine ganze Zahl: \"15 mm\""},
      {"pluvscan", with({"--schwelle", "2147483648"}), "--schwelle braucht eine ganze Zahl: \"2147483648\""},
      {"pluvscan", with({"--schwelle", "150", "--fenster", "0,900,1,900"}),
       "--fenster braucht vier ganze Zahlen von 1 bis 900, durch Kommas getrennt: \"0,900,1,900\""},
      {"pluvscan", with({"--schwelle", "150", "--fenster", "1,900,1,901"}),
       "--fenster braucht vier ganze Zahlen von 1 bis 900, durch Kommas getrennt: \"1,900,1,901\""},
      {"pluvscan", with({"--schwelle", "150", "--fenster", "352,543,259"}),
       "--fenster braucht vier ganze Zahlen von 1 bis 900, durch Kommas getrennt: \"352,543,259\""},
      {"pluvconv", {"--ziel", "out/"}, "PRODUKT fehlt"},
      {"pluvconv", {"--ziel", "out", product}, "--ziel muss mit \"" + sep + "\" enden: \"out\""},
      {"pluvconv", {"summe.txt"},
       "PRODUKT braucht einen Namen auf -dwd---bin oder -dwd---bin.gz: \"summe.txt\""},
      {"pluvconv", {product, product + ".gz"}, "Produkt nicht gefunden: \"" + product + ".gz\""},
      {"pluvconv", {Native("ordner/" + rwgen::ProductName(2016, 6, 1, 0, 50))},
       "Produkt nicht gefunden: \"" + Native("ordner/" + rwgen::ProductName(2016, 6, 1, 0, 50)) + "\""},
      {"pluvconv", {"--von", "2016-06-01", product}, "unbekannte Option --von"},
  };
  std::map<std::string, std::string> usage;
  for (const Case& c : cases) {
    if (usage.count(c.tool) == 0) usage[c.tool] = RunWith(c.tool, {"--help"}).output;
    const auto before = Listing(dir_.path());
    const RunResult run = RunProgram(c.tool, dir_.path(), "", [&] {
      RunOptions options;
      options.args = c.args;
      return options;
    }());
    EXPECT_EQ(run.status, 2) << c.complaint;
    EXPECT_EQ(run.output, "") << c.complaint;
    EXPECT_EQ(run.errors, c.tool + ": " + c.complaint + "\r\n" + usage[c.tool]) << c.complaint;
    EXPECT_EQ(Listing(dir_.path()), before) << c.complaint;
  }
}

// An answer file saved with a byte-order mark, as Windows editors save
// them, gives the run of the same file without it.
TEST_F(Options, AnswerFileWithByteOrderMark) {
  LayTrees();
  fs::create_directories(dir_ / "out");
  const std::string month = "data/2016/06/";
  const std::pair<std::string, std::string> answers[] = {
      {"pluvaccum", "2016\r\n6\r\n1\r\n2016\r\n6\r\n2\r\ndata/\r\nout/\r\n"},
      {"pluvcount", "2016\r\n6\r\n1\r\n2016\r\n6\r\n2\r\n50\r\n100\r\n150\r\n300\r\n500\r\ndata/\r\nout/\r\n"},
      {"pluvscan", "2016\r\n6\r\n1\r\n2016\r\n6\r\n2\r\n150\r\n352\r\n543\r\n259\r\n529\r\ndata/\r\nout/\r\n"},
      {"pluvconv", "16\r\n06\r\n01\r\n12\r\n50\r\n16\r\n06\r\n02\r\n05\r\n50\r\n"},
  };
  for (const auto& [tool, file] : answers) {
    const std::string folder = tool == "pluvconv" ? month : "out/";
    std::vector<RunResult> runs;
    std::vector<std::map<std::string, std::string>> made;
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
      const auto before = FilesBelow(dir_ / folder);
      runs.push_back(RunProgram(tool, tool == "pluvconv" ? dir_ / month : dir_.path(), Native(mark + file)));
      std::map<std::string, std::string> files = FilesBelow(dir_ / folder);
      for (const auto& [name, bytes] : before) files.erase(name);
      made.push_back(files);
      if (tool == "pluvconv") {
        for (const auto& [name, bytes] : files) fs::remove(dir_ / (folder + name));
      } else {
        Empty(dir_ / "out");
      }
    }
    EXPECT_EQ(runs[0].status, 0) << tool;
    EXPECT_EQ(runs[1].status, 0) << tool;
    EXPECT_EQ(AfterBanner(runs[1].output), AfterBanner(runs[0].output)) << tool;
    EXPECT_FALSE(made[0].empty()) << tool;
    EXPECT_TRUE(made[1] == made[0]) << tool;
  }
}

}  // namespace
}  // namespace pluv
