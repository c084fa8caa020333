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
  const FetchedNote note{copy, std::vector<std::string>{"16060100", "16060101"}};
  EXPECT_EQ(ReadFetchedNote(FetchedNoteText(note)), note);
  EXPECT_EQ(ReadFetchedNote(FetchedNoteText({copy, std::vector<std::string>{}})),
            (FetchedNote{copy, std::vector<std::string>{}}));
  EXPECT_EQ(ReadFetchedNote(FetchedNoteText(FetchedNote{})), FetchedNote{});
  // The notes of earlier versions, without the hours: which it held is not known.
  const std::string earlier = FetchedNoteText({copy, std::nullopt});
  EXPECT_EQ(earlier.find("Stunden"), std::string::npos);
  EXPECT_EQ(ReadFetchedNote(earlier), (FetchedNote{copy, std::nullopt}));
  // What a server sends is kept on one line.
  const std::optional<FetchedNote> lines = ReadFetchedNote(FetchedNoteText({{"a\nb", "c\r\n", "\x1b[2J"}, {}}));
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->copy, (ServerCopy{"a b", "c  ", " [2J"}));
  // A note cut short, of another kind, or with more after it is none.
  const std::string text = FetchedNoteText(note);
  for (const std::string& damaged :
       {text.substr(0, text.size() - 1), text.substr(0, 10), std::string(),
        "other kind\n" + text.substr(text.find('\n') + 1), text + "more\n", earlier + "more\n",
        earlier + "Stunden:  16060100\n", earlier + "Stunden:16060100\n"}) {
    EXPECT_EQ(ReadFetchedNote(damaged), std::nullopt) << damaged;
  }
}

// A month's archive is fetched when it changed on the server, or when it
// may hold an hour that the tree lacks: never fetched whole, noted without
// its hours, or noted holding one of them.
TEST(FetchedNote, WhenAnArchiveIsFetched) {
  const std::string listed = "18-Jan-2023 10:52 25486578";
  const ServerCopy copy{listed, "", ""};
  const std::vector<std::string> none, lacking{"16060105", "16060117"};
  const FetchedNote held{copy, std::vector<std::string>{"16060100", "16060105"}};
  const FetchedNote short_of_them{copy, std::vector<std::string>{"16060100"}};
  const FetchedNote earlier{copy, std::nullopt};
  struct Case {
    std::optional<FetchedNote> before;
    std::string details;
    std::vector<std::string> lacking;
    bool fetch;
  };
  const std::vector<Case> cases = {
      {std::nullopt, listed, lacking, true},  {std::nullopt, listed, none, false},
      {held, listed, lacking, true},          {held, listed, none, false},
      {short_of_them, listed, lacking, false}, {earlier, listed, lacking, true},
      {earlier, listed, none, false},          {short_of_them, "19-Jan-2023 08:00 25486578", none, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(ArchiveToFetch(c.before, c.details, c.lacking), c.fetch) << i;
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
