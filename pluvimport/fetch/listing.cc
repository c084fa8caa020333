#include "pluvimport/fetch/listing.h"

#include <algorithm>
#include <unordered_map>

#include "pluvimport/fetch/web_text.h"

namespace pluv {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The characters that HTML writes as entities in listings.
std::string DecodeEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''},
      {"&nbsp;", ' '},
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out.push_back(c);
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

// `text` with its %XX escapes decoded; none when an escape is broken or
// gives a NUL, which no file name holds.
std::optional<std::string> DecodePercent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// The value of the href attribute of the tag `tag` ("<a ...>"); none without one.
std::optional<std::string_view> Href(std::string_view tag) {
  for (std::size_t at = FindNoCase(tag, "href"); at != std::string_view::npos;
       at = FindNoCase(tag, "href", at + 4)) {
    std::size_t i = at + 4;
    // A whole attribute name: "data-href" is another one.
    if (at > 0 && !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i == tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i == tag.size()) return std::nullopt;
    if (tag[i] == '"' || tag[i] == '\'') {
      const std::size_t end = tag.find(tag[i], i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return tag.substr(i + 1, end - i - 1);
    }
    std::size_t end = i;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
    return tag.substr(i, end - i);
  }
  return std::nullopt;
}

// The entry a link names within the listed folder: `name` and whether it
// is a folder; none for a link that leads elsewhere.
std::optional<ListedEntry> EntryOfLink(std::string_view href) {
  const std::string decoded_entities = DecodeEntities(href);
  std::string_view link = decoded_entities;
  if (link.starts_with("./")) link.remove_prefix(2);
  if (link.empty() || link.front() == '/' || link.front() == '?' || link.front() == '#' ||
      link.find(':') != std::string_view::npos) {
    return std::nullopt;  // elsewhere: up the path, another server, sorting, a fragment
  }
  ListedEntry entry;
  entry.folder = link.ends_with('/');
  if (entry.folder) link.remove_suffix(1);
  if (link.find_first_of("/?#") != std::string_view::npos) return std::nullopt;
  std::optional<std::string> name = DecodePercent(link);
  // No file name holds a separator or a NUL, escaped or not.
  constexpr std::string_view kNeverInNames("/\\\0", 3);
  if (!name || name->empty() || *name == "." || *name == ".." ||
      name->find_first_of(kNeverInNames) != std::string::npos) {
    return std::nullopt;
  }
  entry.name = std::move(*name);
  return entry;
}

// The text of `html` without its tags and entities, blanks collapsed.
std::string PlainText(std::string_view html) {
  std::string text;
  bool in_tag = false;
  std::string raw;
  for (char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>') in_tag = false, raw.push_back(' ');
    else if (!in_tag) raw.push_back(c);
  }
  for (char c : DecodeEntities(raw)) {
    const bool blank = std::isspace(static_cast<unsigned char>(c));
    if (blank && (text.empty() || text.back() == ' ')) continue;
    text.push_back(blank ? ' ' : c);
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The size in bytes that `details` end with, when they give one exactly.
std::optional<std::int64_t> ExactSize(std::string_view details) {
  const std::size_t blank = details.find_last_of(' ');
  const std::string_view last = blank == std::string_view::npos ? details : details.substr(blank + 1);
  if (last.empty() || last.size() > 18 || blank == std::string_view::npos) return std::nullopt;
  std::int64_t size = 0;
  for (char c : last) {
    if (c < '0' || c > '9') return std::nullopt;
    size = 10 * size + (c - '0');
  }
  return size;
}

}  // namespace

std::optional<std::vector<ListedEntry>> ParseListing(std::string_view page, const KeepEntry& keep,
                                                     std::size_t max_entries) {
  std::vector<ListedEntry> entries;
  std::unordered_map<std::string, std::size_t> seen;  // name ("/" after a folder's) to its entry
  std::size_t at = FindNoCase(page, "<a");
  while (at != std::string_view::npos) {
    const std::size_t tag_end = page.find('>', at);
    if (tag_end == std::string_view::npos) break;
    // "<a" begins a link only when a blank or ">" follows ("<abbr>" does not).
    const char after = at + 2 < page.size() ? page[at + 2] : '>';
    const bool link_tag = after == '>' || std::isspace(static_cast<unsigned char>(after));
    const std::size_t next = FindNoCase(page, "<a", tag_end);
    if (!link_tag) {
      at = next;
      continue;
    }
    const std::optional<std::string_view> href = Href(page.substr(at, tag_end - at));
    std::optional<ListedEntry> entry = href ? EntryOfLink(*href) : std::nullopt;
    if (entry && keep && !keep(entry->name, entry->folder)) entry.reset();
    if (entry) {
      // The details: what follows the link up to the next link, the end of
      // its line or of its table row; looked for within the link's own
      // stretch of the page, so that a page of many links is read once.
      const std::string_view stretch =
          page.substr(tag_end + 1, (next == std::string_view::npos ? page.size() : next) - tag_end - 1);
      const std::size_t close = FindNoCase(stretch, "</a>");
      std::string_view details = close == std::string_view::npos ? stretch : stretch.substr(close + 4);
      details = details.substr(0, std::min(details.find('\n'), FindNoCase(details, "</tr")));
      entry->details = PlainText(details);
      entry->size = ExactSize(entry->details);
      const auto [known, added] = seen.try_emplace(entry->name + (entry->folder ? "/" : ""), entries.size());
      if (added) {
        if (entries.size() == max_entries) return std::nullopt;
        entries.push_back(std::move(*entry));
      } else if (ListedEntry& same = entries[known->second]; same.details.empty()) {
        // An icon that links to the entry comes first, its row after the name's link.
        same.details = std::move(entry->details);
        same.size = entry->size;
      }
    }
    at = next;
  }
  return entries;
}

bool LooksLikeListing(std::string_view page) {
  const bool html = FindNoCase(page, "<html") != std::string_view::npos ||
                    FindNoCase(page, "<!doctype html") != std::string_view::npos;
  return html && FindNoCase(page, "href") != std::string_view::npos;
}

}  // namespace pluv
