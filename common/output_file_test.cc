#include "common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/failure.h"
#include "test_platform.h"

namespace pluv {
namespace {

// The report of creating `name` and writing to it; "" when all went well.
std::string CreateAndWrite(const std::string& name, Writing writing = Writing::kInPlace) {
  TestPlatform platform;
  OutputFile file(platform, 4096);
  try {
    file.Create(name, writing);
    file.Append(std::string(10000, 'v'));
    file.Close();
  } catch (const Exception& e) {
    return FailureReportLine(e);
  }
  return "";
}

TEST(OutputFile, FailuresOfCreatingAndWriting) {
  TempDir dir;
  std::filesystem::create_directory(dir / "taken");
  const std::string missing = dir / "no/such/dir/Summe.asc";
  EXPECT_EQ(CreateAndWrite(missing), "EInOutError: Ungültiger Dateiname - " + missing + "\r\n");
  EXPECT_EQ(CreateAndWrite(dir / "taken"), "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_EQ(CreateAndWrite("/dev/full"), "EInOutError: Zu wenig Speicherplatz\r\n");
  EXPECT_EQ(CreateAndWrite(dir / "fine"), "");
  EXPECT_EQ(ReadWholeFile(dir / "fine"), std::string(10000, 'v'));
}

// Written whole: the name keeps what it had until the file is closed, and
// a file given up before then leaves nothing; failures are told as those
// of writing in place.
TEST(OutputFile, WrittenWhole) {
  TempDir dir;
  const std::string name = dir / "Max.asc";
  {
    TestPlatform platform;
    OutputFile file(platform, 4096);
    std::filesystem::create_directory(dir / "taken");
    std::ofstream(name) << "davor";
    file.Create(name, Writing::kWhole);
    file.Append(std::string(10000, 'w'));
    file.Flush();
    EXPECT_EQ(ReadWholeFile(name), "davor");
    // Given up (a failure while writing): the file before stays, alone.
  }
  EXPECT_EQ(ReadWholeFile(name), "davor");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);

  const std::string missing = dir / "no/such/dir/Max.asc";
  EXPECT_EQ(CreateAndWrite(missing, Writing::kWhole), "EInOutError: Ungültiger Dateiname - " + missing + "\r\n");
  EXPECT_EQ(CreateAndWrite(dir / "taken", Writing::kWhole), "EInOutError: Dateizugriff verweigert\r\n");
  EXPECT_EQ(CreateAndWrite(name, Writing::kWhole), "");
  EXPECT_EQ(ReadWholeFile(name), std::string(10000, 'v'));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(OutputFile, NamesOfMoreThan259CharactersAreRefused) {
  TempDir dir;
  const std::string base = dir.path() + "/";
  const std::string fits = base + std::string(259 - base.size(), 'n');
  // "ü" is two bytes and one character.
  const std::string fits_umlaut = base + "\xc3\xbc" + std::string(258 - base.size(), 'n');
  EXPECT_EQ(CreateAndWrite(fits), "");
  EXPECT_EQ(CreateAndWrite(fits_umlaut), "");
  EXPECT_EQ(CreateAndWrite(fits + "n"), "EInOutError: Ungültiger Dateiname - " + fits + "n\r\n");
}

}  // namespace
}  // namespace pluv
