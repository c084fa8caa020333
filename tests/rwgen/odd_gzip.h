// gzip members written bit by bit, for the streams that no compressor
// writes: headers with reserved flags, deflate codes that do not fill their
// space or overfill it, more code lengths than the format has, a distance
// that reaches back before the first byte. Each tells whether an inflater
// holds to the format's rules.
#pragma once

#include <string>
#include <string_view>

namespace rwgen {

// How a hand-made member departs from the format.
enum class GzipOddity {
  kNone,                      // a good member, to compare with
  kReservedFlag20,            // a header flag bit that gzip reserves (0x20)
  kReservedFlag80,            // the highest reserved flag bit (0x80)
  kIncompleteLiteralCode,     // the literal/length code leaves part of its space empty
  kOversubscribedLiteralCode, // the literal/length code needs more than its space
  kIncompleteCodeLengthCode,  // the code of the code lengths leaves part of its space empty
  kLiteralCodes287,           // 287 literal/length code lengths (HLIT 30), the format has 286
  kDistanceCodes32,           // 32 distance code lengths (HDIST 31), the format has 30
  kDistanceBeforeData,        // a match whose distance reaches back before the first byte
};

// `bytes` (two at least) as one gzip member: a dynamic block of its first
// two bytes, made odd as `oddity` says, then stored blocks of the rest;
// the checksum and length at its end are those of `bytes`.
std::string OddGzip(std::string_view bytes, GzipOddity oddity);

}  // namespace rwgen
