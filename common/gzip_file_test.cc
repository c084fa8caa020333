/*
 * Tests GzipFile against gzip's own rules, using one reused object per test: single and multiple
 * members, zero padding, optional header fields with a right or wrong header checksum, damage,
 * excess size, files read through a memory platform, and the report lines of the two failure
 * codes. Inflate turns a thrown EInOutError into its code so that cases can be listed as tables.
 * After each failing case a good member is inflated again, to show the object stays usable.
 */
#include "common/gzip_file.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>

#include "common/failure.h"
#include "memory_platform.h"
#include "rwgen.h"

namespace pluv {
namespace {

// Bounds small enough to be met by small fixtures.
constexpr std::size_t kMaxPacked = 16 * 1024;
// Above the 9000-byte text most cases use; the exact-size and one-byte-over cases are built from
// this value.
constexpr std::size_t kMaxInflated = 10'000;

// What inflating `packed` gives: the bytes, or the failure code.
struct Inflated {
  std::string bytes;
  // Stays 0 when nothing was thrown, which the tables compare against.
  int code = 0;
};

Inflated Inflate(GzipFile& gzip, const std::string& packed) {
  Inflated result;
  try {
    gzip.Inflate(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    // Copied out at once, because the same inflated buffer is filled again by the next call.
    result.bytes.assign(reinterpret_cast<const char*>(gzip.data()), gzip.size());
  } catch (const EInOutError& e) {
    result.code = e.code();
  }
  return result;
}

std::string Text(std::size_t size) {
  std::string text;
  // Appends "RW", a square and a comma until long enough, then cuts to exactly `size`; Text(8) is
  // "RW0,RW1,".
  for (std::size_t i = 0; text.size() < size; ++i) text += "RW" + std::to_string(i * i) + ",";
  text.resize(size);
  return text;
}

// `member` with the optional fields of its header that gzip(1) writes: an
// extra field, a file name, a comment and a checksum of the header, right
// or wrong.
std::string WithHeaderFields(const std::string& member, bool right_checksum) {
  std::string header = member.substr(0, 10);
  // Sets the FHCRC, FEXTRA, FNAME and FCOMMENT bits, the ones HeaderChecksumHolds reads.
  header[3] = 0x02 | 0x04 | 0x08 | 0x10;
  // The extra field: its length 4, low byte first, then four bytes; then the name and the comment,
  // each ended by a zero byte.
  header += std::string("\x04\x00" "AB\x00\x01", 6) + "raa01-rw.bin" + '\0' + "Kommentar" + '\0';
  // The header checksum is the low 16 bits of the CRC-32 of every header byte before it, stored
  // low byte first; a wrong one differs by one bit in each byte.
  std::uint32_t crc = libdeflate_crc32(0, header.data(), header.size()) & 0xFFFF;
  if (!right_checksum) crc ^= 0x0101;
  header += static_cast<char>(crc & 0xFF);
  header += static_cast<char>(crc >> 8);
  return header + member.substr(10);
}

TEST(GzipFile, InflatesAsGzipDoes) {
  const std::string text = Text(9000);
  const std::string member = rwgen::GzipMember(text);
  struct Case {
    const char* what;
    std::string packed;
    std::string bytes;
  };
  // The second-member cases show that the header checksum is checked at every member's start, not
  // only the first.
  const Case cases[] = {
      {"one member", member, text},
      {"two members", rwgen::GzipMembers(text, 3000), text},
      {"an empty member between", rwgen::GzipMember(text.substr(0, 10)) + rwgen::GzipMember("") +
                                      rwgen::GzipMember(text.substr(10)), text},
      {"zero bytes after the last member", member + std::string(100, '\0'), text},
      {"nothing in it", rwgen::GzipMember(""), ""},
      {"exactly the largest size", rwgen::GzipMember(Text(kMaxInflated)), Text(kMaxInflated)},
      {"stored, not compressed", rwgen::GzipMember(text, 0), text},
      {"a header with every optional field", WithHeaderFields(member, true), text},
      {"such a header as second member", rwgen::GzipMember("RW") + WithHeaderFields(member, true), "RW" + text},
  };
  GzipFile gzip(kMaxPacked, kMaxInflated);  // one for all: reused
  for (const Case& c : cases) {
    const Inflated result = Inflate(gzip, c.packed);
    EXPECT_EQ(result.code, 0) << c.what;
    EXPECT_EQ(result.bytes, c.bytes) << c.what;
  }
}

TEST(GzipFile, DamageAndExcessFail) {
  const std::string text = Text(9000);
  const std::string member = rwgen::GzipMember(text);
  auto flipped = [&](std::size_t at) {
    std::string bytes = member;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string packed;
    int code;
  };
  // The trailer is the CRC-32 and then the length, four bytes each, so size-7 lies in the CRC and
  // size-3 in the length. Cut at 22 bytes, the header holds 10 fixed bytes, 6 of the extra field
  // and 6 of the name with no ending zero, so the header check passes it on and libdeflate reports
  // the cut. Zero bytes followed by "x" are not padding, so the loop tries them as a member.
  const Case cases[] = {
      {"empty", "", kDamagedGzip},
      {"not gzip at all", text.substr(0, 500), kDamagedGzip},
      {"only the member's header", member.substr(0, 10), kDamagedGzip},
      {"cut in the data", member.substr(0, member.size() / 2), kDamagedGzip},
      {"cut in the checksum", member.substr(0, member.size() - 6), kDamagedGzip},
      {"a byte of the data flipped", flipped(member.size() / 2), kDamagedGzip},
      {"the checksum wrong", flipped(member.size() - 7), kDamagedGzip},
      {"the length wrong", flipped(member.size() - 3), kDamagedGzip},
      {"foreign bytes after the member", member + "RW", kDamagedGzip},
      {"a second member cut short", member + member.substr(0, 30), kDamagedGzip},
      {"zero bytes, then foreign ones", member + std::string(10, '\0') + "x", kDamagedGzip},
      {"the header's checksum wrong", WithHeaderFields(member, false), kDamagedGzip},
      {"the second header's checksum wrong", rwgen::GzipMember("RW") + WithHeaderFields(member, false), kDamagedGzip},
      {"the header cut in its name", WithHeaderFields(member, true).substr(0, 22), kDamagedGzip},
      {"one byte more than the largest size", rwgen::GzipMember(Text(kMaxInflated + 1)),
       kLargerThanProduct},
      {"members that together exceed it", rwgen::GzipMembers(Text(kMaxInflated + 1), 5000),
       kLargerThanProduct},
  };
  GzipFile gzip(kMaxPacked, kMaxInflated);
  for (const Case& c : cases) {
    // Each case must fail with exactly its code.
    EXPECT_EQ(Inflate(gzip, c.packed).code, c.code) << c.what;
    // A failure leaves the inflater fit for the next file.
    EXPECT_EQ(Inflate(gzip, member).bytes, text) << c.what;
  }
}

TEST(GzipFile, ReadsTheWholeFileWithinItsBound) {
  const std::string text = Text(kMaxInflated);
  MemoryPlatform platform;
  platform.AddFile("small.gz", rwgen::GzipMember(text));
  // Larger than kMaxPacked, so the read fills the one spare byte of the packed buffer and is
  // refused before inflating.
  platform.AddFile("padded.gz", rwgen::GzipMember(text) + std::string(kMaxPacked, '\0'));
  GzipFile gzip(kMaxPacked, kMaxInflated);
  // Reading small.gz again after padded.gz shows that a refused file leaves the object fit for
  // use.
  for (const char* name : {"small.gz", "padded.gz", "small.gz"}) {
    int code = 0;
    try {
      gzip.ReadFile(platform, name);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(gzip.data()), gzip.size()), text);
    } catch (const EInOutError& e) {
      code = e.code();
    }
    // A file larger than any packed product is not read to its end.
    EXPECT_EQ(code, std::string(name) == "padded.gz" ? kLargerThanProduct : 0) << name;
  }
  // Every file is closed again, read whole or not.
  EXPECT_EQ(platform.OpenFileCount(), 0);
  // Only a name that ends in ".gz" counts; ".gz.part" does not.
  EXPECT_TRUE(IsGzipName("raa01-rw_10000-1606010050-dwd---bin.gz"));
  EXPECT_FALSE(IsGzipName("raa01-rw_10000-1606010050-dwd---bin"));
  EXPECT_FALSE(IsGzipName("x.gz.part"));
}

TEST(GzipFile, ReportLines) {
  EXPECT_EQ(FailureReportLine(EInOutError(kDamagedGzip)), "EInOutError: Komprimierung beschädigt\r\n");
  EXPECT_EQ(FailureReportLine(EInOutError(kLargerThanProduct)),
            "EInOutError: Datei größer, als ein Produkt sein kann\r\n");
}

}  // namespace
}  // namespace pluv
