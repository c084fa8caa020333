// What the server said of an archive when it was fetched and laid into the
// tree, kept as one of the import's notes (TargetTree::KeepNote) so that a
// later run fetches the archive again only when the server's copy changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pluv {

// The server's copy of a file as far as it is known: the details its
// folder's listing gives (date and size), and the Last-Modified and ETag of
// its answer; "" for what is not known.
struct ServerCopy {
  std::string details;
  std::string last_modified;
  std::string etag;
  bool operator==(const ServerCopy&) const = default;
};

// The name of the note for the file at `path` below the server's root:
// every character but letters, digits, ".", "_" and "-" written as %XX
// ("/" as %2F), so that one file name holds the whole path.
std::string FetchedNoteName(std::string_view path);

// The note's text for `copy`, and `copy` read back from a note's text;
// none for a text that is no such note (damaged, or of another kind).
std::string FetchedNoteText(const ServerCopy& copy);
std::optional<ServerCopy> ReadFetchedNote(std::string_view text);

// True when `now` is the copy that `before` was: at least one of the three
// is known in both, and each known in both is the same.
bool SameServerCopy(const ServerCopy& before, const ServerCopy& now);

}  // namespace pluv
