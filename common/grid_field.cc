#include "grid_field.h"

namespace pluv {

void GridFieldScan::Scan(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && state_ != State::kDone; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == kSiteListStart) {
      state_ = State::kDone;  // the fields end; a value cut short stays as it is
    } else if (state_ == State::kSeeking) {
      if (after_g_ && c == kGridField[1]) {
        state_ = State::kValue;
        found_ = true;
      }
      after_g_ = c == kGridField[0];
    } else {
      value_[value_size_++] = c;
      if (value_size_ == kGrid900.size()) state_ = State::kDone;
    }
  }
}

}  // namespace pluv
