// What the server said of an archive when it was fetched and laid into the
// tree, kept as one of the import's notes (TargetTree::KeepNote) so that a
// later run fetches the archive again only when the server's copy changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a note keeps of an archive fetched whole.
struct FetchedNote {
  ServerCopy copy;
  // The hours JJMMTTHH of its month that it held, in order; none in the
  // notes of earlier versions, which did not keep them.
  std::optional<std::vector<std::string>> hours;
  bool operator==(const FetchedNote&) const = default;
};

// The note's text, and the note read back from a note's text; none for a
// text that is no such note (damaged, or of another kind).
std::string FetchedNoteText(const FetchedNote& note);
std::optional<FetchedNote> ReadFetchedNote(std::string_view text);

// Whether a month's archive is fetched for the hours `lacking` (JJMMTTHH,
// in order) of its month that the tree lacks, when its folder lists it with
// `details` now and it was noted as `before` (none: never fetched whole):
// when it changed on the server since; else when it may hold one of them.
bool ArchiveToFetch(const std::optional<FetchedNote>& before, std::string_view details,
                    const std::vector<std::string>& lacking);

// True when `now` is the copy that `before` was: at least one of the three
// is known in both, and each known in both is the same.
bool SameServerCopy(const ServerCopy& before, const ServerCopy& now);

}  // namespace pluv
