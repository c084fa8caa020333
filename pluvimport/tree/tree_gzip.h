// Products laid into the tree compressed with gzip, under their names with
// ".gz" appended, as the four tools read them in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pluv {

// The level of libdeflate for products compressed here: the fastest; a
// product packs 5 to 10 % larger than at gzip's default, in a third of the time.
inline constexpr int kTreeGzipLevel = 1;

// `product` compressed as one gzip member into `out` (a reused buffer).
void GzipForTree(std::string_view product, std::string* out);

// What the tools read from the gzip stream `packed`, within their bounds,
// through the inflater of the whole family; none when they refuse it. The
// bytes stay valid until the next call on this thread.
std::optional<std::string_view> ReadAsTheToolsDo(std::string_view packed);

// True when the gzip stream `packed` is what the tools read as exactly
// `product`: within their bounds, inflated by the same inflater to the same
// bytes (a .gz in the tree that holds the product).
bool PackedIsExactly(std::string_view packed, std::string_view product);

// True when the delivered gzip stream `packed`, which the tools' inflater
// reads as exactly `product`, may lie in the tree as it came: within the
// tools' bounds, and read to the same bytes by ISA-L as well, which holds
// to the format's counts of codes, so that gzip, zcat and every other
// reader of gzip read it too.
bool FitToLayAsItCame(std::string_view packed, std::string_view product);

}  // namespace pluv
