/*
 * Tests TarReader on tar archives that rwgen::Tar builds in memory. It checks three things:
 * members come out in order with their types and data, damage surfaces as kDamagedArchive, and a
 * throw from the stream below surfaces as that stream's own error. FailingOnce makes that throw
 * land at a chosen byte offset.
 */
#include "pluvimport/sources/tar_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "delivery.h"
#include "pluvimport/products/problem.h"

namespace pluv {
namespace {

using rwgen::TarMember;
using Type = TarReader::Member::Type;

TEST(TarReader, MembersWithTheirTypesAndData) {
  const std::string tar = rwgen::Tar({TarMember{"d", "", TarMember::Type::kDirectory, ""},
                                      rwgen::File("d/a", std::string(1000, 'a')),
                                      TarMember{"l", "", TarMember::Type::kSymlink, "/etc/passwd"},
                                      TarMember{"h", "", TarMember::Type::kHardlink, "d/a"},
                                      rwgen::File("../b", "bb")});
  MemorySource memory(tar);
  // No budget, so the sparse accounting in MemberData::Read is not exercised here.
  TarReader reader(memory, nullptr, false);
  std::vector<std::pair<std::string, Type>> seen;
  TarReader::Member member;
  std::string data;
  while (reader.Next(&member)) {
    seen.emplace_back(member.path, member.type);
    if (member.path == "d/a") {
      char block[4096];
      while (const std::size_t got = reader.Data().Read(block, sizeof block)) data.append(block, got);
      EXPECT_EQ(member.size, 1000);
    }
  }
  EXPECT_EQ(data, std::string(1000, 'a'));
  // Both the symlink and the hard link come out as kLink, and "../b" is kept exactly as stored.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, Type>>{{"d", Type::kDirectory},
                                                             {"d/a", Type::kFile},
                                                             {"l", Type::kLink},
                                                             {"h", Type::kLink},
                                                             {"../b", Type::kFile}}));
}

TEST(TarReader, DamageIsReportedAtOnce) {
  const std::string tar = rwgen::Tar({rwgen::File("a", std::string(5000, 'a'))});
  std::string bad_header = tar;
  bad_header[0] ^= 1;  // the checksum no longer fits
  // There are three damaged inputs: a broken header checksum, a cut at 3000 bytes inside the
  // 5000-byte data, and a cut at 100 bytes inside the first header.
  for (const std::string& bytes : {bad_header, tar.substr(0, 3000), tar.substr(0, 100)}) {
    try {
      MemorySource memory(bytes);
      TarReader reader(memory, nullptr, false);
      TarReader::Member member;
      while (reader.Next(&member)) {
        char block[4096];
        while (reader.Data().Read(block, sizeof block) > 0) {
        }
      }
      // This is reached only when the archive was read to its end without any throw.
      ADD_FAILURE() << "no failure for " << bytes.size() << " bytes";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.problem().reason, kDamagedArchive);
    }
  }
}

// A stream that fails once its first `good` bytes were read, and would
// go on after the failure if asked again.
class FailingOnce : public ByteSource {
 public:
  FailingOnce(std::string_view bytes, std::size_t good) : bytes_(bytes), good_(good) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // The throw comes exactly once, on the first read at offset good_, so any later request would
    // get data.
    if (pos_ == good_ && !failed_) {
      failed_ = true;
      throw SourceError(kDamagedCompression, "gzip: Prüfsumme falsch");
    }
    // Before the failure, reads stop at good_. For example, with good_ = 512 the first read
    // returns 512 bytes and the next one throws.
    const std::size_t end = pos_ < good_ ? good_ : bytes_.size();
    const std::size_t n = std::min(size, end - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t good_, pos_ = 0;
  bool failed_ = false;
};

// A failure of the stream below ends the archive as a failure wherever it
// comes, the read of the blocks that end the archive included, which
// libarchive would pass over as its end.
TEST(TarReader, AFailureOfTheStreamBelowEndsTheArchive) {
  const std::string tar = rwgen::Tar({rwgen::File("a", std::string(5000, 'a')), rwgen::File("b", "bb")});
  // Member a takes 1 header block and 10 data blocks (5000 / 512 rounded up), and b takes 1 of
  // each: 13 blocks. good = data_end + 512 therefore fails inside the blocks that end the archive.
  const std::size_t data_end = (1 + 10 + 1 + 1) * 512;  // the headers and data of both members
  for (const std::size_t good : {std::size_t{0}, std::size_t{512}, std::size_t{3000}, data_end, data_end + 512}) {
    FailingOnce source(tar, good);
    // The optional stays empty when the constructor itself throws, and then Broken() cannot be
    // asked.
    std::optional<TarReader> reader;
    std::string reason = "none";
    try {
      reader.emplace(source, nullptr, false);
      TarReader::Member member;
      while (reader->Next(&member)) {
        char block[4096];
        while (reader->Data().Read(block, sizeof block) > 0) {
        }
        // Once the data is read through, SkipData still has to throw if the stream below failed.
        reader->SkipData();
      }
    } catch (const SourceError& e) {
      reason = e.problem().detail;
    }
    EXPECT_EQ(reason, "gzip: Prüfsumme falsch") << good;
    EXPECT_TRUE(!reader || reader->Broken()) << good;
  }
}

}  // namespace
}  // namespace pluv
