#include "pluvimport/sources/streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "delivery.h"
#include "pluvimport/products/problem.h"
#include "rwgen.h"

namespace pluv {
namespace {

// Everything `form` inflates `compressed` to, read in small pieces.
std::string Inflated(const std::string& compressed, Form form, InflateBudget* budget = nullptr) {
  MemorySource memory(compressed);
  InflatingSource inflating(memory, form, budget, 4096);
  std::string out;
  char piece[1000];
  while (const std::size_t got = inflating.Read(piece, sizeof piece)) out.append(piece, got);
  return out;
}

// The problem reason that inflating `compressed` throws, "" if none.
std::string ReasonOfInflating(const std::string& compressed, Form form) {
  try {
    Inflated(compressed, form);
  } catch (const SourceError& e) {
    return e.problem().reason + " / " + e.problem().detail;
  }
  return "";
}

const std::string kText = [] {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
  return text;
}();

TEST(Sniff, TellsFormsByTheirFirstBytes) {
  const std::string product = rwgen::Product(rwgen::Header("1606011250"), rwgen::Zero);
  const std::string tar = rwgen::Tar({rwgen::File("a", "x")});
  // A tar from before ustar: no format name, only its checksum.
  std::string old_tar = tar.substr(0, kSniffSize);
  old_tar.replace(257, 8, std::string(8, '\0'));
  old_tar.replace(148, 8, std::string(8, ' '));
  unsigned sum = 0;
  for (unsigned char c : old_tar) sum += c;
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  old_tar.replace(148, 7, std::string(field, 7));
  EXPECT_EQ(Sniff(rwgen::Gzip("x").substr(0, kSniffSize)), Form::kGzip);
  EXPECT_EQ(Sniff(rwgen::Bzip2("x").substr(0, kSniffSize)), Form::kBzip2);
  EXPECT_EQ(Sniff(tar.substr(0, kSniffSize)), Form::kTar);
  EXPECT_EQ(Sniff(old_tar.substr(0, kSniffSize)), Form::kTar);
  EXPECT_EQ(Sniff(product.substr(0, kSniffSize)), Form::kRwProduct);
  EXPECT_EQ(Sniff(std::string("\x89HDF\r\n\x1a\n", 8) + "rest"), Form::kHdf5);
  EXPECT_EQ(Sniff(std::string("\x89HDF\r\n\x1a", 7)), Form::kOther);  // a signature cut short
  EXPECT_EQ(Sniff("hello"), Form::kOther);
  EXPECT_EQ(Sniff(""), Form::kOther);
  EXPECT_EQ(Sniff(std::string(kSniffSize, '\0')), Form::kOther);
  EXPECT_EQ(Sniff(product.substr(0, 10)), Form::kOther);  // too short for an RW header
  // A tar whose first member's name looks like another form is a tar; with
  // its checksum broken, it is told by its content, as anything else.
  for (const std::string name : {"BZh91AY&SY-notes.txt", "RW030950100000814-readme.txt",
                                 "\x1f\x8b\x08-x", "\x89HDF\r\n\x1a\n-x"}) {
    std::string misleading = rwgen::Tar({rwgen::File(name, "x")}).substr(0, kSniffSize);
    EXPECT_EQ(Sniff(misleading), Form::kTar) << name;
    misleading[150] ^= 1;
    EXPECT_NE(Sniff(misleading), Form::kTar) << name;
  }
}

TEST(Inflating, MembersOneAfterAnother) {
  const std::string half1 = kText.substr(0, 300000), half2 = kText.substr(300000);
  EXPECT_EQ(Inflated(rwgen::Gzip(half1) + rwgen::Gzip(half2), Form::kGzip), kText);
  EXPECT_EQ(Inflated(rwgen::Bzip2(half1) + rwgen::Bzip2(half2), Form::kBzip2), kText);
  // Zero bytes after the end are the padding of tape blocks.
  EXPECT_EQ(Inflated(rwgen::Gzip(kText) + std::string(10000, '\0'), Form::kGzip), kText);
  EXPECT_EQ(Inflated(rwgen::Gzip(""), Form::kGzip), "");
}

TEST(Inflating, DamageIsNeverSilent) {
  const std::string gzip = rwgen::Gzip(kText), bzip2 = rwgen::Bzip2(kText);
  std::string flipped = gzip;
  flipped[flipped.size() / 2] ^= 0x55;
  std::string wrong_sum = gzip;
  wrong_sum[wrong_sum.size() - 6] ^= 1;  // the CRC of the trailer
  const std::pair<std::string, std::string> cases[] = {
      {ReasonOfInflating(gzip.substr(0, gzip.size() / 2), Form::kGzip),
       "Komprimierung beschädigt / gzip: vorzeitig zu Ende"},
      {ReasonOfInflating(gzip.substr(0, gzip.size() - 3), Form::kGzip),
       "Komprimierung beschädigt / gzip: vorzeitig zu Ende"},
      {ReasonOfInflating(wrong_sum, Form::kGzip), "Komprimierung beschädigt / gzip: Prüfsumme falsch"},
      {ReasonOfInflating(gzip + "junk", Form::kGzip),
       "Komprimierung beschädigt / gzip: fremde Daten nach dem Ende"},
      // More zeros than any padding: an archive's hole that costs nothing to make.
      {ReasonOfInflating(gzip + std::string(3 << 20, '\0'), Form::kGzip),
       "Komprimierung beschädigt / gzip: fremde Daten nach dem Ende"},
      {ReasonOfInflating(bzip2.substr(0, bzip2.size() / 2), Form::kBzip2),
       "Komprimierung beschädigt / bzip2: vorzeitig zu Ende"},
  };
  for (const auto& [reason, expected] : cases) EXPECT_EQ(reason, expected);
  EXPECT_NE(ReasonOfInflating(flipped, Form::kGzip), "");
}

// A source that hands its bytes on in pieces of the sizes `pieces` gives,
// one after another, the last size for the rest: what a connection does.
class PiecesSource : public ByteSource {
 public:
  PiecesSource(std::string_view bytes, std::vector<std::size_t> pieces) : bytes_(bytes), pieces_(std::move(pieces)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t piece = pieces_[std::min(next_, pieces_.size() - 1)];
    ++next_;
    const std::size_t n = std::min({size, piece, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::vector<std::size_t> pieces_;
  std::size_t next_ = 0;
};

// Damage shows after the same bytes, whatever the pieces the input came in,
// and stands: a reader that asks again is told it again, and the member it
// hit is never taken as verified. (ISA-L, asked again after a wrong
// checksum, says the member ended.)
TEST(Inflating, DamageShowsAtTheSamePlaceAndStands) {
  const std::string first = kText.substr(0, 300000), second = kText.substr(300000);
  std::string damaged = rwgen::Gzip(second, 0);
  damaged[damaged.size() / 2] ^= 0x55;  // in a stored block: only the checksum tells
  const std::string gzip = rwgen::Gzip(first, 0) + damaged;
  const std::vector<std::vector<std::size_t>> pieces = {
      {gzip.size()}, {1 << 16}, {gzip.size() - 20, 20}, {gzip.size() - 8, 8}, {gzip.size() - 3, 1}, {7}};
  std::string first_out;
  for (const std::vector<std::size_t>& sizes : pieces) {
    PiecesSource source(gzip, sizes);
    InflatingSource inflating(source, Form::kGzip, nullptr, 1 << 18);
    std::vector<std::uint64_t> verified;
    inflating.OnMemberVerified([&](std::uint64_t member) { verified.push_back(member); });
    std::string out, reasons;
    char piece[1 << 16];
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        while (const std::size_t got = inflating.Read(piece, sizeof piece)) out.append(piece, got);
        reasons += "none;";
      } catch (const SourceError& e) {
        reasons += e.problem().detail + ";";
      }
    }
    const std::string label = std::to_string(sizes.front()) + " then " + std::to_string(sizes.back());
    // Every byte of both members, the damaged one included, before the failure.
    EXPECT_EQ(out.size(), kText.size()) << label;
    if (first_out.empty()) first_out = out;
    EXPECT_TRUE(out == first_out) << label;
    EXPECT_EQ(reasons, "gzip: Prüfsumme falsch;gzip: Prüfsumme falsch;gzip: Prüfsumme falsch;") << label;
    EXPECT_EQ(verified, std::vector<std::uint64_t>{0}) << label;
    EXPECT_TRUE(inflating.failed()) << label;
  }
}

// What a source may inflate grows with the compressed bytes read from it:
// 2000 times of them in all, 50 times of them for what becomes no product.
TEST(InflateBudget, GrowsWithWhatWasReadAndTellsProductsFromWaste) {
  constexpr std::size_t kMiB = 1 << 20;
  auto reason = [](auto spend) -> std::string {
    try {
      spend();
      return "";
    } catch (const SourceError& e) {
      EXPECT_TRUE(e.ends_archive());
      return e.problem().detail;
    }
  };
  const std::string waste = "entpackt mehr als das 50fache der gelesenen Bytes an anderem als Produkten, "
                            "Rest der Quelle nicht gelesen";
  const std::string all = "entpackt mehr als das 2000fache der gelesenen Bytes, Rest der Quelle nicht gelesen";
  InflateBudget budget;
  EXPECT_EQ(reason([&] { budget.Spend(64 * kMiB); }), "");
  EXPECT_EQ(reason([&] { budget.Spend(1); }), waste);

  InflateBudget wasted;
  wasted.Earn(kMiB);
  EXPECT_EQ(reason([&] { wasted.Spend(114 * kMiB); }), "");
  EXPECT_EQ(reason([&] { wasted.Spend(1); }), waste);

  InflateBudget read;
  read.Earn(kMiB);
  // Inflated bytes handed on as products are no waste; what workers will
  // inflate counts against the larger bound only.
  EXPECT_EQ(reason([&] { read.Spend(100 * kMiB); }), "");
  read.HandOn(100 * kMiB);
  EXPECT_EQ(reason([&] { read.SpendOnProduct(1964 * kMiB); }), "");
  EXPECT_EQ(reason([&] { read.Spend(1); }), all);
}

TEST(Inflating, ConcatenatedBombIsStoppedEarly) {
  // 4000 streams of 40 MiB of zeros, some 50 bytes each: 160 GiB.
  const std::string zeros = rwgen::Bzip2OfZeros(40 << 20);
  std::string bomb;
  for (int i = 0; i < 4000; ++i) bomb += zeros;
  MemorySource memory(bomb);
  InflateBudget budget;
  InflatingSource inflating(memory, Form::kBzip2, &budget, 1 << 16, false, /*earning=*/true);
  std::string block(1 << 20, '\0');
  std::uint64_t inflated = 0;
  EXPECT_THROW(
      for (;;) {
        const std::size_t got = inflating.Read(block.data(), block.size());
        if (got == 0) break;
        inflated += got;
      },
      SourceError);
  EXPECT_LE(inflated, InflateBudget::kAllowance + 2 * (40 << 20));
}

TEST(Inflating, BoundedByLimitAndBudget) {
  const std::string bomb = rwgen::GzipOfZeros(64 << 20);
  std::string out;
  try {
    InflateAll(bomb, Form::kGzip, 16 << 20, &out);
    ADD_FAILURE() << "no limit";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.problem().reason, kTooLarge);
  }
  EXPECT_LE(out.size(), std::size_t{16} << 20);

  InflateBudget budget(1 << 20);
  try {
    Inflated(bomb, Form::kGzip, &budget);
    ADD_FAILURE() << "no budget";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.problem().reason, kTooLarge);
    EXPECT_TRUE(e.ends_archive());
  }

  InflateAll(rwgen::Gzip(kText), Form::kGzip, kText.size(), &out);
  EXPECT_EQ(out, kText);
  EXPECT_EQ(InflateHead(rwgen::Gzip(kText), Form::kGzip, 10), kText.substr(0, 10));
}

TEST(ReadAll, WholeStreamsUpToTheLimit) {
  const std::string_view text(kText);
  for (std::int64_t expected : {-1, 0, 5, 999, 1000, 1001, 5000}) {
    std::string out = "old";
    MemorySource source(text.substr(0, 1000));
    EXPECT_TRUE(ReadAll(source, 1000, &out, expected)) << expected;
    EXPECT_TRUE(out == text.substr(0, 1000)) << expected;
    MemorySource longer(text.substr(0, 1001));
    EXPECT_FALSE(ReadAll(longer, 1000, &out, expected)) << expected;
  }
}

TEST(PeekSource, LooksAheadWithoutLosingBytes) {
  MemorySource memory(kText);
  PeekSource peek(memory);
  EXPECT_EQ(peek.Peek(5), kText.substr(0, 5));
  EXPECT_EQ(peek.Peek(kSniffSize), kText.substr(0, kSniffSize));
  std::string out;
  ASSERT_TRUE(ReadAll(peek, kText.size(), &out));
  EXPECT_EQ(out, kText);
}

}  // namespace
}  // namespace pluv
