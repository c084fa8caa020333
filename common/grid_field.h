// The grid field of an RW header, "GP" and its rows and columns, looked at
// while the header passes through the reader block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pluv {

// The grid field: "GP", then rows and columns in four characters each. The
// field counts where it first occurs in the header's fields, before the site
// list "<...>", whose names may hold anything.
inline constexpr std::string_view kGridField = "GP";
inline constexpr std::string_view kGrid900 = " 900x 900";
inline constexpr char kSiteListStart = '<';

// Finds the grid field in a header handed over in pieces of any size, with
// no more memory than the field's value.
class GridFieldScan {
 public:
  // Starts over for the next header.
  void Reset() { *this = GridFieldScan(); }
  // Looks at the next `size` bytes of the header (none of them its byte 3).
  void Scan(const std::uint8_t* bytes, std::size_t size);
  // After the whole header: true when it has a grid field whose value is
  // not kGrid900 (a value cut short by the site list or the byte 3 included).
  bool OtherGrid() const { return found_ && value() != kGrid900; }
  // The field's value as found: at most kGrid900.size() bytes.
  std::string_view value() const { return {value_, value_size_}; }

 private:
  enum class State { kSeeking, kValue, kDone };
  State state_ = State::kSeeking;
  bool after_g_ = false;  // the byte before was the field's "G"
  bool found_ = false;
  char value_[kGrid900.size()] = {};
  std::size_t value_size_ = 0;
};

}  // namespace pluv
