// The index pages of a web server's folders, as the weather service's
// open-data server and its mirrors write them: the "<pre>" form of nginx
// (a link a line, then the date and the size) and the table form of Apache
// (a row a link, the date and the size in cells of their own). The names
// come from the links; what stands beside a link is kept as its details, so
// that a file whose date or size changed can be told from the one fetched
// before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pluv {

// One entry of a folder's listing.
struct ListedEntry {
  std::string name;     // as the link names it, decoded ("a b" for "a%20b")
  bool folder = false;  // the link ends with "/"
  // What the page shows beside the link (the date and the size, blanks
  // collapsed, tags and the truncated name left out); "" when nothing.
  std::string details;
  std::optional<std::int64_t> size;  // in bytes, when the page gives it exactly
};

// Which entries of a listing are kept: told an entry's name and whether it
// is a folder, before anything else of it is read.
using KeepEntry = std::function<bool(std::string_view name, bool folder)>;

// The entries that the links of `page` name within its folder, in the
// page's order, each once; only those `keep` keeps, when it is given.
// Links that lead elsewhere are left out: the parent folder, other folders
// up or down the path ("a/b"), other servers, sorting links ("?C=M;O=A"),
// fragments. Empty for a page without links; none when it keeps more than
// `max_entries` (a page of the largest size may hold millions of links).
std::optional<std::vector<ListedEntry>> ParseListing(std::string_view page, const KeepEntry& keep,
                                                     std::size_t max_entries);
// Every entry of `page`.
inline std::vector<ListedEntry> ParseListing(std::string_view page) {
  return *ParseListing(page, nullptr, SIZE_MAX);
}

// True when `page` reads as an index page: HTML with at least one link.
bool LooksLikeListing(std::string_view page);

}  // namespace pluv
