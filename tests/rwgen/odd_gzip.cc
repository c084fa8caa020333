#include "odd_gzip.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace rwgen {

namespace {

// Deflate's bits, least significant first.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1);
  }
  // A Huffman code goes out with its first bit first.
  void PutCode(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1);
  }
  void AlignToByte() {
    while (used_ != 0) PutBit(0);
  }
  void PutBytes(std::string_view bytes) { out_ += bytes; }  // after AlignToByte()
  const std::string& bytes() const { return out_; }

 private:
  void PutBit(std::uint32_t bit) {
    if (used_ == 0) out_.push_back('\0');
    out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | bit << used_);
    used_ = (used_ + 1) % 8;
  }
  std::string out_;
  int used_ = 0;
};

// The canonical codes of code lengths (0: no code), as deflate assigns
// them; lengths that overfill their space give codes all the same.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  constexpr int kMaxLength = 16;
  std::vector<int> count(kMaxLength + 1, 0);
  for (int length : lengths) {
    if (length > 0) ++count[length];
  }
  std::vector<std::uint32_t> next(kMaxLength + 1, 0);
  std::uint32_t code = 0;
  for (int bits = 1; bits <= kMaxLength; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] > 0) codes[symbol] = next[lengths[symbol]]++;
  }
  return codes;
}

constexpr int kEndOfBlock = 256;
constexpr int kLengthThree = 257;  // a match of three bytes, no extra bits
constexpr int kDistanceFive = 4;   // distances 5 and 6, one extra bit
// The order in which the lengths of the code-length code are sent.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One symbol of the block: a literal/length symbol, and for a length the
// distance symbol and its extra bits.
struct Symbol {
  int literal;
  int distance = -1;
  std::uint32_t extra = 0;
  int extra_bits = 0;
};

// A dynamic block of `symbols` with the code lengths given; the code of
// the code lengths is complete unless `incomplete_precode`.
void DynamicBlock(BitWriter& out, const std::vector<int>& literal_lengths, const std::vector<int>& distance_lengths,
                  const std::vector<Symbol>& symbols, bool incomplete_precode) {
  std::vector<int> sent = literal_lengths;
  sent.insert(sent.end(), distance_lengths.begin(), distance_lengths.end());
  // Every length sent as itself (no runs), with a code over those that occur.
  const std::set<int> values(sent.begin(), sent.end());
  int bits = 1;
  while ((std::size_t{1} << bits) < values.size()) ++bits;
  std::vector<int> precode(19, 0);
  std::size_t shorter = (std::size_t{1} << bits) - values.size();  // these take one bit less
  for (int value : values) {
    precode[value] = incomplete_precode ? bits + 1 : shorter > 0 ? bits - 1 : bits;
    if (shorter > 0) --shorter;
  }
  if (values.size() == 1 && !incomplete_precode) precode[*values.begin()] = 1;
  const std::vector<std::uint32_t> precodes = CanonicalCodes(precode);
  const std::vector<std::uint32_t> literal_codes = CanonicalCodes(literal_lengths);
  const std::vector<std::uint32_t> distance_codes = CanonicalCodes(distance_lengths);

  out.Put(0, 1);  // not the last block
  out.Put(2, 2);  // dynamic Huffman codes
  out.Put(static_cast<std::uint32_t>(literal_lengths.size() - 257), 5);
  out.Put(static_cast<std::uint32_t>(distance_lengths.size() - 1), 5);
  out.Put(19 - 4, 4);
  for (int symbol : kCodeLengthOrder) out.Put(static_cast<std::uint32_t>(precode[symbol]), 3);
  for (int length : sent) out.PutCode(precodes[length], precode[length]);
  for (const Symbol& symbol : symbols) {
    out.PutCode(literal_codes[symbol.literal], literal_lengths[symbol.literal]);
    if (symbol.distance >= 0) {
      out.PutCode(distance_codes[symbol.distance], distance_lengths[symbol.distance]);
      out.Put(symbol.extra, symbol.extra_bits);
    }
  }
}

// The rest of the data as stored blocks, the last one marked so.
void StoredBlocks(BitWriter& out, std::string_view bytes) {
  constexpr std::size_t kMaxStored = 65535;
  do {
    const std::size_t size = std::min(bytes.size(), kMaxStored);
    out.Put(size == bytes.size() ? 1 : 0, 1);
    out.Put(0, 2);
    out.AlignToByte();
    out.Put(static_cast<std::uint32_t>(size), 16);
    out.Put(static_cast<std::uint32_t>(~size & 0xFFFF), 16);
    out.PutBytes(bytes.substr(0, size));
    bytes.remove_prefix(size);
  } while (!bytes.empty());
}

void PutLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

std::string OddGzip(std::string_view bytes, GzipOddity oddity) {
  if (bytes.size() < 2) throw std::invalid_argument("OddGzip needs two bytes");
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (first == second) throw std::invalid_argument("OddGzip needs two different first bytes");

  // A code of the two literals and the end of the block, complete: one
  // length of 1 and two of 2; the odd ones change it.
  std::vector<int> literal_lengths(257, 0);
  std::vector<int> distance_lengths(1, 1);
  literal_lengths[first] = 1;
  literal_lengths[second] = 2;
  literal_lengths[kEndOfBlock] = 2;
  std::vector<Symbol> symbols = {{first}, {second}};
  switch (oddity) {
    case GzipOddity::kIncompleteLiteralCode:
      literal_lengths[first] = 2;  // three codes of two bits: a quarter empty
      break;
    case GzipOddity::kOversubscribedLiteralCode:
      literal_lengths[second] = 1;  // two codes of one bit and one of two
      break;
    case GzipOddity::kLiteralCodes287:
      literal_lengths.resize(287, 0);
      break;
    case GzipOddity::kDistanceCodes32:
      distance_lengths.resize(32, 0);
      break;
    case GzipOddity::kDistanceBeforeData:
      // Four codes of two bits, a match of three bytes five back.
      literal_lengths.resize(kLengthThree + 1, 0);
      literal_lengths[first] = 2;
      literal_lengths[kLengthThree] = 2;
      distance_lengths.assign(kDistanceFive + 1, 0);
      distance_lengths[kDistanceFive] = 1;
      symbols.push_back({kLengthThree, kDistanceFive, 0, 1});
      break;
    default:
      break;
  }
  symbols.push_back({kEndOfBlock});

  BitWriter deflate;
  DynamicBlock(deflate, literal_lengths, distance_lengths, symbols,
               oddity == GzipOddity::kIncompleteCodeLengthCode);
  StoredBlocks(deflate, bytes.substr(2));

  std::uint8_t flags = 0;
  if (oddity == GzipOddity::kReservedFlag20) flags = 0x20;
  if (oddity == GzipOddity::kReservedFlag80) flags = 0x80;
  std::string member = {'\x1F', '\x8B', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, '\xFF'};
  member += deflate.bytes();
  PutLittleEndian(member, libdeflate_crc32(0, bytes.data(), bytes.size()));
  PutLittleEndian(member, static_cast<std::uint32_t>(bytes.size()));
  return member;
}

}  // namespace rwgen
