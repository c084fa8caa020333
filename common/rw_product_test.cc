#include "common/rw_product.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/product_readers.h"
#include "rwgen.h"
#include "test_platform.h"

namespace pluv {
namespace {

// What reading one product gives: the echo, the cell words handed over,
// and the failure code (0 if none).
struct Outcome {
  std::string echo;
  std::vector<std::uint16_t> words;
  int code = 0;
  std::string message;  // of the failure
};

Outcome ReadProduct(const std::string& path, bool echo = true) {
  TestPlatform platform;
  Console console(platform);
  RwReader reader(platform);
  Outcome outcome;
  try {
    reader.OpenRwProduct(path);
    reader.SkipRwHeader(echo ? &console : nullptr);
    reader.ReadRwCells([&](const RwCells& cells) {
      // Runs of cells follow each other without gap.
      EXPECT_EQ(std::size_t(cells.first), outcome.words.size());
      EXPECT_GT(cells.count, 0);
      for (int k = 0; k < cells.count; ++k) outcome.words.push_back(CellWordAt(cells.bytes, k));
    });
    reader.CloseRwProduct();
  } catch (const EInOutError& e) {
    outcome.code = e.code();
    outcome.message = e.message();
  }
  console.Flush();
  outcome.echo = platform.output();
  return outcome;
}

TEST(RwReader, ZeroProductGivesZeroCells) {
  TempDir dir;
  rwgen::WriteFile(dir / "p", rwgen::Product("AB\x03", rwgen::Zero));
  Outcome outcome = ReadProduct(dir / "p");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.echo, "AB\x03");
  ASSERT_EQ(outcome.words.size(), std::size_t{kCells});
  for (std::uint16_t word : outcome.words) ASSERT_EQ(word, 0);
}

TEST(RwReader, CellsComeRowByRowFromTheSouth) {
  TempDir dir;
  const std::string header = rwgen::Header("1606011250");
  rwgen::WriteFile(dir / "p", rwgen::Product(header, rwgen::Ramp) + "trailing bytes");
  Outcome outcome = ReadProduct(dir / "p");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.echo, header);
  ASSERT_EQ(outcome.words.size(), std::size_t{kCells});
  EXPECT_EQ(outcome.words[2], rwgen::Ramp(3, 1));  // the third word: column 3, row 1
  EXPECT_EQ(outcome.words[900], rwgen::Ramp(1, 2));
  EXPECT_EQ(outcome.words[kCells - 1], rwgen::Ramp(900, 900));
  EXPECT_EQ(outcome.words[CellIndex(417, 233)], rwgen::Ramp(417, 233));
}

TEST(RwReader, HeaderOfOddLengthPutsCellWordsAcrossReads) {
  TempDir dir;
  rwgen::WriteFile(dir / "p", rwgen::Product("RW\x03", rwgen::Ramp));
  Outcome outcome = ReadProduct(dir / "p");
  EXPECT_EQ(outcome.code, 0);
  ASSERT_EQ(outcome.words.size(), std::size_t{kCells});
  for (int k = 0; k < kCells; ++k) {
    ASSERT_EQ(outcome.words[k], rwgen::Ramp(k % kGridSize + 1, k / kGridSize + 1)) << k;
  }
}

TEST(RwReader, ShortProductsFailWhereAByteWiseReadWould) {
  const std::string header = rwgen::Header("1606011250");
  const std::string whole = rwgen::Product(header, rwgen::Ramp);
  struct Case {
    std::size_t size;
    int cells;  // complete cells handed over before the failure
  };
  const Case cases[] = {
      {0, 0},                                   // empty file
      {header.size() - 1, 0},                   // the header without its byte 3
      {header.size(), 0},                       // only the header
      {header.size() + 1, 0},                   // one byte of the first cell
      {header.size() + 1800, 900},              // between two cell words
      {header.size() + kCellBytes - 1, kCells - 1},  // one byte short
  };
  TempDir dir;
  for (const Case& c : cases) {
    rwgen::WriteFile(dir / "p", rwgen::Truncated(whole, c.size));
    Outcome outcome = ReadProduct(dir / "p");
    EXPECT_EQ(outcome.code, kReadPastEnd) << c.size;
    EXPECT_EQ(outcome.words.size(), std::size_t(c.cells)) << c.size;
    if (c.cells > 0) {
      const int k = c.cells - 1;
      EXPECT_EQ(outcome.words.back(), rwgen::Ramp(k % kGridSize + 1, k / kGridSize + 1));
    }
    // Whatever header there is was echoed, up to its byte 3.
    EXPECT_EQ(outcome.echo, header.substr(0, c.size)) << c.size;
  }
}

TEST(RwReader, ProductWithoutByte3IsEchoedWholeThenFails) {
  TempDir dir;
  // Longer than the reader's buffer, so that it takes several reads.
  const std::string bytes = rwgen::WithoutHeaderEnd(3'500'000);
  rwgen::WriteFile(dir / "p", bytes);
  Outcome outcome = ReadProduct(dir / "p");
  EXPECT_EQ(outcome.code, kReadPastEnd);
  EXPECT_TRUE(outcome.words.empty());
  EXPECT_EQ(outcome.echo, bytes);
}

TEST(RwReader, LongHeaderAndByte3InsideTheHeader) {
  TempDir dir;
  // A header of 2 MB: the cells start far behind the first read.
  const std::string long_header = rwgen::WithoutHeaderEnd(2'000'000) + "\x03";
  rwgen::WriteFile(dir / "long", rwgen::Product(long_header, rwgen::Ramp));
  Outcome outcome = ReadProduct(dir / "long", /*echo=*/false);
  EXPECT_EQ(outcome.code, 0);
  ASSERT_EQ(outcome.words.size(), std::size_t{kCells});
  EXPECT_EQ(outcome.words[kCells - 1], rwgen::Ramp(900, 900));

  // A byte 3 early in the header ends it there; the cells are read shifted.
  const std::string early = "RW\x03" "1606011250" "\x03";
  rwgen::WriteFile(dir / "early", rwgen::Product(early, rwgen::Zero));
  outcome = ReadProduct(dir / "early");
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.echo, "RW\x03");
  EXPECT_EQ(outcome.words[0], CellWord('1', '6'));
}

TEST(RwReader, HeaderBytesAbove127AreEchoedAsLatin1) {
  TempDir dir;
  const std::string header = rwgen::HeaderWithHighBytes("1606011250");
  rwgen::WriteFile(dir / "p", rwgen::Product(header, rwgen::Zero));
  Outcome outcome = ReadProduct(dir / "p");
  EXPECT_EQ(outcome.code, 0);
  std::string expected;
  for (unsigned char b : header) {
    if (b < 0x80) {
      expected.push_back(static_cast<char>(b));
    } else {
      expected.push_back(static_cast<char>(0xC0 | b >> 6));
      expected.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  EXPECT_EQ(outcome.echo, expected);
}

TEST(RwReader, OneReaderServesProductAfterProduct) {
  TempDir dir;
  rwgen::WriteFile(dir / "a", rwgen::Product(rwgen::Header("1606010050"), rwgen::Ramp));
  rwgen::WriteFile(dir / "b", rwgen::Product("X\x03", rwgen::Zero));
  TestPlatform platform;
  RwReader reader(platform);
  for (const char* name : {"a", "b", "a"}) {
    reader.OpenRwProduct(dir / name);
    reader.SkipRwHeader(nullptr);
    std::uint16_t last = 1;
    reader.ReadRwCells([&](const RwCells& cells) {
      if (cells.first + cells.count == kCells) last = CellWordAt(cells.bytes, cells.count - 1);
    });
    reader.CloseRwProduct();
    EXPECT_EQ(last, name[0] == 'a' ? rwgen::Ramp(900, 900) : 0) << name;
  }
}

TEST(RwReader, OpenFailures) {
  TempDir dir;
  TestPlatform platform;
  RwReader reader(platform);
  try {
    reader.OpenRwProduct(dir / "missing");
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.code(), kFileNotFound);
    EXPECT_EQ(e.message(), "Die angegebene Datei wurde nicht gefunden");
  }
  const std::string long_name = dir / std::string(260, 'n');
  try {
    reader.OpenRwProduct(long_name);
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.message(), "Ungültiger Dateiname - " + long_name);
  }
}

// The same bytes, plain and kept with gzip, read as the same product: the
// echo, the cells and the failure.
TEST(RwReader, ProductKeptWithGzipReadsAsItsBytes) {
  const std::string header = rwgen::Header("1606011250");
  const std::string whole = rwgen::Product(header, rwgen::Ramp);
  const std::string cases[] = {
      whole,
      whole + std::string(kGzipProductAllowance - header.size(), '\x03'),  // as large as allowed
      "RW\x03" + whole.substr(3),                                          // an odd header
      rwgen::Truncated(whole, 0),
      rwgen::Truncated(whole, header.size() - 1),
      rwgen::Truncated(whole, header.size() + 1801),
      rwgen::Truncated(whole, whole.size() - 1),
      rwgen::WithoutHeaderEnd(70'000),
  };
  TempDir dir;
  for (const std::string& bytes : cases) {
    rwgen::WriteFile(dir / "p", bytes);
    rwgen::WriteFile(dir / "p.gz", rwgen::GzipMember(bytes));
    rwgen::WriteFile(dir / "two.gz", rwgen::GzipMembers(bytes, bytes.size() / 3));
    const Outcome plain = ReadProduct(dir / "p");
    for (const char* name : {"p.gz", "two.gz"}) {
      const Outcome packed = ReadProduct(dir / name);
      EXPECT_EQ(packed.code, plain.code) << bytes.size() << " " << name;
      EXPECT_EQ(packed.echo, plain.echo) << bytes.size() << " " << name;
      EXPECT_TRUE(packed.words == plain.words) << bytes.size() << " " << name;
    }
  }
  // Beyond the allowance the .gz fails when it is opened, before any echo.
  rwgen::WriteFile(dir / "long.gz", rwgen::GzipMember(whole + std::string(kGzipProductAllowance, 'x')));
  const Outcome long_product = ReadProduct(dir / "long.gz");
  EXPECT_EQ(long_product.code, kLargerThanProduct);
  EXPECT_EQ(long_product.echo, "");
  // Plain products are not bounded.
  rwgen::WriteFile(dir / "long", whole + std::string(kGzipProductAllowance, 'x'));
  EXPECT_EQ(ReadProduct(dir / "long").code, 0);
}

// The reader reads plain products 64 KiB at a time.
constexpr std::size_t kReaderBlock = 64 * 1024;

// A header of 1 June 2016, 12:50 whose grid field "GP 900x 900" is replaced
// by `field` (no field at all, another grid, more fields).
std::string WithGridField(std::string_view field) {
  const std::string_view grid_field = "GP 900x 900";
  std::string header = rwgen::Header("1606011250");
  header.replace(header.find(grid_field), grid_field.size(), field);
  return header;
}

// A header of "RW", then blanks that put the grid field's "G" at `g_at`,
// then `field`, a short site list and the byte 3.
std::string GridFieldAt(std::size_t g_at, std::string_view field) {
  return "RW" + std::string(g_at - 2, ' ') + std::string(field) + "MS  5<boo>\x03";
}

// A header that gives a grid other than 900 x 900 fails with code 110 once
// it is read whole, echoed to its byte 3, before the first cell; a header without
// a grid field is read as 900 x 900. The grid field is the first "GP"
// before the site list, however the header falls into the reader's blocks.
TEST(RwReader, HeaderOfAnotherGridIsRefused) {
  struct Case {
    const char* what;
    std::string header;
    std::string field;  // the field the report shows; "" when the product is read
  };
  const std::string climatology = rwgen::ClimatologyHeader("1606011250");
  std::string in_sites = WithGridField("");
  in_sites.replace(in_sites.find('<'), 1, "<GP1100x 900,");
  std::string cut = rwgen::Header("1606011250");  // "GP 900x" right before the site list
  cut.replace(cut.find("GP"), cut.find('<') - cut.find("GP"), "GP 900x");
  const Case cases[] = {
      {"900 x 900", rwgen::Header("1606011250"), ""},
      {"the climatology's grid", climatology, "GP1100x 900"},
      {"another grid", WithGridField("GP1200x1100"), "GP1200x1100"},
      {"no grid field", WithGridField(""), ""},
      {"GP only in the site list", in_sites, ""},
      {"the first GP counts", WithGridField("GP 900x 900GP1100x 900"), ""},
      {"a G before the field", WithGridField("GGP1100x 900"), "GP1100x 900"},
      {"value cut short by the site list", cut, "GP 900x"},
      {"value cut short by the byte 3", "RW1606011250GP 900\x03", "GP 900"},
      {"value of bytes above 127", WithGridField("GP\xC4" "900x 900"), "GP\xC3\x84" "900x 900"},
      {"value of control characters", WithGridField("GP\n\x1B[2J900"), "GP\\x0A\\x1B[2J900M"},
      {"G|P across two reads", GridFieldAt(kReaderBlock - 1, "GP1100x 900"), "GP1100x 900"},
      {"G|P across two reads, 900 x 900", GridFieldAt(kReaderBlock - 1, "GP 900x 900"), ""},
      {"value across two reads", GridFieldAt(kReaderBlock - 6, "GP1100x 900"), "GP1100x 900"},
      {"value across two reads, 900 x 900", GridFieldAt(kReaderBlock - 6, "GP 900x 900"), ""},
      {"longer than a read, the field near its end", GridFieldAt(3 * kReaderBlock + 100, "GP1200x1100"),
       "GP1200x1100"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string bytes = rwgen::Product(c.header, rwgen::Ramp);
    rwgen::WriteFile(dir / "p", bytes);
    std::vector<std::string> names = {"p"};
    // Kept with gzip, the same bytes are judged the same (a header of more
    // than the allowance makes a .gz too large for a product).
    if (bytes.size() <= kMaxInflatedProduct) {
      rwgen::WriteFile(dir / "p.gz", rwgen::GzipMember(bytes, 1));
      names.push_back("p.gz");
    }
    for (const std::string& name : names) {
      const Outcome outcome = ReadProduct(dir / name);
      EXPECT_EQ(outcome.echo, Latin1AsUtf8(c.header)) << c.what << " " << name;
      if (c.field.empty()) {
        EXPECT_EQ(outcome.code, 0) << c.what << " " << name;
        EXPECT_EQ(outcome.words.size(), std::size_t{kCells}) << c.what << " " << name;
      } else {
        EXPECT_EQ(outcome.code, kNotGrid900) << c.what << " " << name;
        EXPECT_EQ(outcome.message, "Kein Raster 900x 900 (" + c.field + ") - " + dir / name)
            << c.what << " " << name;
        EXPECT_TRUE(outcome.words.empty()) << c.what << " " << name;
      }
    }
  }
  // One reader judges each product on its own: a refused one leaves nothing
  // behind for the next.
  TestPlatform platform;
  RwReader reader(platform);
  rwgen::WriteFile(dir / "c", rwgen::ClimatologyProduct(climatology, rwgen::Ramp));
  rwgen::WriteFile(dir / "p", rwgen::Product(WithGridField(""), rwgen::Ramp));
  reader.OpenRwProduct(dir / "c");
  reader.SkipRwHeader(nullptr);
  EXPECT_THROW(reader.ReadRwCells([](const RwCells&) {}), EInOutError);
  reader.OpenRwProduct(dir / "p");
  reader.SkipRwHeader(nullptr);
  EXPECT_NO_THROW(reader.ReadRwCells([](const RwCells&) {}));
}

// Products read ahead by reader threads give what products read in turn
// give, whatever the threads, plain ones read by them or left to the run,
// and a failure of one read ahead comes when it
// is opened, as the run meets it reading the product itself.
TEST(RwReader, ReadAheadChangesNothingButTheTime) {
  TempDir dir;
  const std::string good = rwgen::Product(rwgen::Header("1606010050"), rwgen::Ramp);
  rwgen::WriteFile(dir / "a.gz", rwgen::GzipMember(good));
  rwgen::WriteFile(dir / "b", rwgen::Product("B\x03", rwgen::Zero));
  rwgen::WriteFile(dir / "c.gz", rwgen::GzipMember(rwgen::Product("C\x03", rwgen::Zero)));
  rwgen::WriteFile(dir / "cut.gz", rwgen::GzipMember(good).substr(0, 5000));
  rwgen::WriteFile(dir / "short.gz", rwgen::GzipMember(rwgen::Truncated(good, 3000)));
  rwgen::WriteFile(dir / "short", rwgen::Truncated(good, 3000));
  rwgen::WriteFile(dir / "long", good + std::string(kGzipProductAllowance + 1, 'x'));
  const std::vector<std::string> names = {"a.gz", "c.gz", "a.gz", "b", "c.gz", "a.gz", "missing.gz", "cut.gz",
                                          "short.gz", "a.gz", "short", "long", "missing", "b", "a.gz"};
  const std::uint16_t ramp = rwgen::Ramp(900, 900);
  const std::string header = rwgen::Header("1606010050");
  for (const auto& [threads, plain] : {std::pair{0, PlainProducts::kRead}, std::pair{1, PlainProducts::kRead},
                                      std::pair{3, PlainProducts::kRead}, std::pair{1, PlainProducts::kHinted}}) {
    TestPlatform platform;
    platform.SetReaderThreads(threads);
    Console console(platform);
    RwReader reader(platform, plain);
    // Each product told ahead of its turn as far as the threads take them,
    // as the walk over the hours tells them.
    std::size_t told = 1;
    std::vector<int> codes;
    std::vector<std::uint16_t> last_words;
    for (std::size_t i = 0; i < names.size(); ++i) {
      told = std::max(told, i + 1);
      while (told < names.size() && reader.ReadAhead(dir / names[told])) ++told;
      int code = 0;
      std::uint16_t last = 1;
      try {
        reader.OpenRwProduct(dir / names[i]);
        reader.SkipRwHeader(&console);
        reader.ReadRwCells([&](const RwCells& cells) {
          if (cells.first + cells.count == kCells) last = CellWordAt(cells.bytes, cells.count - 1);
        });
        reader.CloseRwProduct();
      } catch (const EInOutError& e) {
        code = e.code();
      }
      codes.push_back(code);
      last_words.push_back(last);
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0, 0, 0, kFileNotFound, kDamagedGzip, kReadPastEnd, 0,
                                       kReadPastEnd, 0, kFileNotFound, 0, 0}))
        << threads << (plain == PlainProducts::kRead ? " read" : " hinted");
    EXPECT_EQ(last_words, (std::vector<std::uint16_t>{ramp, 0, ramp, 0, 0, ramp, 1, 1, 1, ramp, 1, ramp, 1, 0,
                                                      ramp}))
        << threads << (plain == PlainProducts::kRead ? " read" : " hinted");
    console.Flush();
    EXPECT_EQ(platform.output(), header + "C\x03" + header + "B\x03" + "C\x03" + header + header + header +
                                     header + header + "B\x03" + header)
        << threads << (plain == PlainProducts::kRead ? " read" : " hinted");
  }
}

// Reader threads: PLUV_THREADS counts the run's own thread; unset or
// unusable, one per core beyond the first; never more than the limit.
TEST(ReaderThreadsFor, SettingAndCores) {
  const struct {
    const char* setting;
    unsigned cores;
    int readers;
  } cases[] = {
      {nullptr, 2, 1}, {nullptr, 1, 0},   {nullptr, 16, 8},  {nullptr, 0, 1},     {"1", 16, 0},
      {"2", 1, 1},     {"4", 2, 3},       {"9", 2, 8},       {"400", 2, 8},       {"99999999999999999999", 2, 8},
      {"0", 4, 3},     {"", 4, 3},        {"-2", 4, 3},      {"2x", 4, 3},        {" 2", 4, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReaderThreadsFor(c.setting, c.cores), c.readers) << (c.setting ? c.setting : "unset") << " " << c.cores;
  }
}

}  // namespace
}  // namespace pluv
