#include "pluvimport/sources/tar_reader.h"

#include <gtest/gtest.h>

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
      ADD_FAILURE() << "no failure for " << bytes.size() << " bytes";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.problem().reason, kDamagedArchive);
    }
  }
}

}  // namespace
}  // namespace pluv
