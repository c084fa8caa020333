#include "pluvimport/fetch/fetched.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

TEST(FetchedNote, NamesHoldTheWholePath) {
  EXPECT_EQ(FetchedNoteName("climate_environment/CDC/x/2016/RW201606.tar.gz"),
            "climate_environment%2FCDC%2Fx%2F2016%2FRW201606.tar.gz");
  EXPECT_EQ(FetchedNoteName("a b/..\\\n\xc3\xa4"), "a%20b%2F..%5C%0A%C3%A4");
  // Two paths that differ only where one has "/" and the other "%2F" differ.
  EXPECT_NE(FetchedNoteName("a/b"), FetchedNoteName("a%2Fb"));
}

TEST(FetchedNote, TextReadsBack) {
  const ServerCopy copy{"18-Jan-2023 10:52 25486578", "Wed, 18 Jan 2023 10:52:00 GMT", "\"63c7cf00-184e5b2\""};
  EXPECT_EQ(ReadFetchedNote(FetchedNoteText(copy)), copy);
  EXPECT_EQ(ReadFetchedNote(FetchedNoteText(ServerCopy{})), ServerCopy{});
  // What a server sends is kept on one line.
  const std::optional<ServerCopy> lines = ReadFetchedNote(FetchedNoteText({"a\nb", "c\r\n", "\x1b[2J"}));
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (ServerCopy{"a b", "c  ", " [2J"}));
  // A note cut short, of another kind, or with more after it is none.
  const std::string text = FetchedNoteText(copy);
  for (const std::string& damaged : {text.substr(0, text.size() - 1), text.substr(0, 10), std::string(),
                                     "other kind\n" + text.substr(text.find('\n') + 1), text + "more\n"}) {
    EXPECT_EQ(ReadFetchedNote(damaged), std::nullopt) << damaged;
  }
}

TEST(FetchedNote, SameCopyOnlyWhenSomethingSaysSo) {
  const ServerCopy listed{"18-Jan-2023 10:52 25486578", "", ""};
  EXPECT_TRUE(SameServerCopy(listed, listed));
  EXPECT_FALSE(SameServerCopy(listed, {"19-Jan-2023 08:00 25486578", "", ""}));  // a new date
  EXPECT_FALSE(SameServerCopy(listed, {"18-Jan-2023 10:52 25486579", "", ""}));  // a new size
  // Known in one only: nothing to go by, fetched again.
  EXPECT_FALSE(SameServerCopy(listed, {"", "Wed, 18 Jan 2023 10:52:00 GMT", ""}));
  EXPECT_FALSE(SameServerCopy(ServerCopy{}, ServerCopy{}));
  // Each known in both must agree.
  const ServerCopy full{"d", "m", "\"e\""};
  EXPECT_TRUE(SameServerCopy(full, {"d", "", "\"e\""}));
  EXPECT_FALSE(SameServerCopy(full, {"d", "m", "\"f\""}));
}

}  // namespace
}  // namespace pluv
