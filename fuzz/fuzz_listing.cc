// The index pages of a server's folders, whatever the server sends: every
// entry parsed is a plain name within the folder, never a path out of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pluvimport/fetch/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  for (const pluv::ListedEntry& entry : pluv::ParseListing(page)) {
    const std::string_view name = entry.name;
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) !=
                                                             std::string_view::npos) {
      std::abort();
    }
    if (entry.size && *entry.size < 0) std::abort();
  }
  pluv::LooksLikeListing(page);
  return 0;
}
