#include "pluvimport/fetch/listing.h"

#include <gtest/gtest.h>

namespace pluv {
namespace {

// An index page as nginx writes it (autoindex on, exact sizes): a long
// name cut short in the text, a folder, a PDF, a "latest" file.
constexpr std::string_view kNginxPage = R"(<html>
<head><title>Index of /climate_environment/CDC/grids_germany/hourly/radolan/historical/bin/2005/</title></head>
<body>
<h1>Index of /climate_environment/CDC/grids_germany/hourly/radolan/historical/bin/2005/</h1><hr><pre><a href="../">../</a>
<a href="RW-200506.tar.gz">RW-200506.tar.gz</a>                                   18-Jan-2023 10:52            25486578
<a href="RW200507.tar">RW200507.tar</a>                                       18-Jan-2023 10:53          1160065096
<a href="raa01-rw_10000-0506011050-dwd---bin.bz2">raa01-rw_10000-0506011050-dwd---bin.b..&gt;</a> 01-Jun-2005 11:00   123456
<a href="sub%20folder/">sub folder/</a>                                        18-Jan-2023 10:52                   -
<a href="BESCHREIBUNG_RW.pdf">BESCHREIBUNG_RW.pdf</a>                             03-Feb-2020 08:00              81234
<a href="raa01-rw_10000-latest-dwd---bin.bz2">raa01-rw_10000-latest-dwd---bin.bz2</a>   13-Dec-2026 11:50   130000
</pre><hr></body>
</html>
)";

// The same folder as Apache writes it (FancyIndexing, HTMLTable): sorting
// links, the parent by an absolute path, sizes rounded.
constexpr std::string_view kApachePage = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">
<html>
 <head>
  <title>Index of /rw/2005</title>
 </head>
 <body>
<h1>Index of /rw/2005</h1>
  <table>
   <tr><th valign="top"><img src="/icons/blank.gif" alt="[ICO]"></th><th><a href="?C=N;O=D">Name</a></th><th><a href="?C=M;O=A">Last modified</a></th><th><a href="?C=S;O=A">Size</a></th><th><a href="?C=D;O=A">Description</a></th></tr>
   <tr><th colspan="5"><hr></th></tr>
<tr><td valign="top"><img src="/icons/back.gif" alt="[PARENTDIR]"></td><td><a href="/rw/">Parent Directory</a></td><td>&nbsp;</td><td align="right">  - </td><td>&nbsp;</td></tr>
<tr><td valign="top"><a href="RW-200506.tar.gz"><img src="/icons/compressed.gif" alt="[   ]"></a></td><td><a href="RW-200506.tar.gz">RW-200506.tar.gz</a></td><td align="right">2023-01-18 10:52  </td><td align="right"> 24M</td><td>Juni &amp; mehr</td></tr>
<tr><td valign="top"><img src="/icons/folder.gif" alt="[DIR]"></td><td><a href="sub%20folder/">sub folder/</a></td><td align="right">2023-01-18 10:52  </td><td align="right">  - </td><td>&nbsp;</td></tr>
   <tr><th colspan="5"><hr></th></tr>
</table>
</body></html>
)";

TEST(Listing, NginxPreForm) {
  const std::vector<ListedEntry> entries = ParseListing(kNginxPage);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].name, "RW-200506.tar.gz");
  EXPECT_FALSE(entries[0].folder);
  EXPECT_EQ(entries[0].details, "18-Jan-2023 10:52 25486578");
  EXPECT_EQ(entries[0].size, 25486578);
  EXPECT_EQ(entries[1].size, 1160065096);
  // The name from the link, not from the text cut short.
  EXPECT_EQ(entries[2].name, "raa01-rw_10000-0506011050-dwd---bin.bz2");
  EXPECT_EQ(entries[2].details, "01-Jun-2005 11:00 123456");
  EXPECT_EQ(entries[3].name, "sub folder");
  EXPECT_TRUE(entries[3].folder);
  EXPECT_EQ(entries[3].size, std::nullopt);
  EXPECT_EQ(entries[4].name, "BESCHREIBUNG_RW.pdf");
  EXPECT_EQ(entries[5].name, "raa01-rw_10000-latest-dwd---bin.bz2");
  EXPECT_TRUE(LooksLikeListing(kNginxPage));
}

TEST(Listing, ApacheTableForm) {
  const std::vector<ListedEntry> entries = ParseListing(kApachePage);
  ASSERT_EQ(entries.size(), 2u);
  // The icon's link comes first; the details are those of the row.
  EXPECT_EQ(entries[0].name, "RW-200506.tar.gz");
  EXPECT_EQ(entries[0].details, "2023-01-18 10:52 24M Juni & mehr");
  EXPECT_EQ(entries[0].size, std::nullopt);  // rounded: not exact
  EXPECT_EQ(entries[1].name, "sub folder");
  EXPECT_TRUE(entries[1].folder);
  EXPECT_TRUE(LooksLikeListing(kApachePage));
}

// Links that lead out of the folder, or name nothing a file can be called.
TEST(Listing, LinksElsewhereAreLeftOut) {
  // Built with its length: it holds a NUL.
  static constexpr char kPage[] =
      "<html><body>"
      "<a href=\"../\">up</a><a href=\"/abs/file\">abs</a><a href=\"https://example.org/x\">x</a>"
      "<a href=\"?C=M;O=A\">sort</a><a href=\"#top\">top</a><a href=\"a/b\">deeper</a>"
      "<a href=\"mailto:someone@example.org\">mail</a><a href=\"%00evil\">nul</a><a href=\"%zz\">bad</a>"
      "<a href=\"%2e%2e\">dots</a><a href=\"a%2Fb\">slash</a><a href=\"\">empty</a>"
      "<a href=\"b%5Cc\">backslash</a><a href=\"raw\0nul\">raw nul</a>"
      "<abbr>not a link</abbr><a name=\"anchor\">no href</a>"
      "<A HREF='./kept.tar'>kept</A> 2023-01-18 10:52 12"
      "<a data-href=\"x\" href=raw&amp;name>raw</a>"
      "</body></html>";
  const std::vector<ListedEntry> entries = ParseListing(std::string_view(kPage, sizeof kPage - 1));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "kept.tar");
  EXPECT_EQ(entries[0].size, 12);
  EXPECT_EQ(entries[1].name, "raw&name");
}

TEST(Listing, WhatIsNoListing) {
  EXPECT_TRUE(ParseListing("").empty());
  EXPECT_TRUE(ParseListing("<html><body>No files here.</body></html>").empty());
  EXPECT_TRUE(ParseListing("<a href=\"x").empty());  // cut in the tag
  EXPECT_FALSE(LooksLikeListing("RW\x03 binary bytes"));
  EXPECT_FALSE(LooksLikeListing("<html><body>404 Not Found</body></html>"));
}

// A folder of many files (the hourly folder holds years of hours): 40,000
// entries as nginx writes them, each found once.
TEST(Listing, ManyEntriesInOnePass) {
  std::string page = "<html><body><pre><a href=\"../\">../</a>\n";
  for (int i = 0; i < 40'000; ++i) {
    const std::string name = "raa01-rw_10000-" + std::to_string(1000000000 + i) + "-dwd---bin.gz";
    page += "<a href=\"" + name + "\">" + name + "</a>   01-Jan-2025 00:50   " + std::to_string(i) + "\n";
  }
  page += "</pre></body></html>";
  const std::vector<ListedEntry> entries = ParseListing(page);
  ASSERT_EQ(entries.size(), 40'000u);
  EXPECT_EQ(entries.back().size, 39'999);
}

}  // namespace
}  // namespace pluv
