#include "gzip_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

#include "failure.h"

namespace pluv {

namespace {

// True when the `size` bytes at `bytes` are all zero: padding after the
// last member, which gzip passes over too.
bool AllZero(const std::uint8_t* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// The flags of a gzip member's header and where they stand.
constexpr std::size_t kFlagsAt = 3;
constexpr std::size_t kFixedHeaderBytes = 10;
constexpr std::uint8_t kFlagHeaderChecksum = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;

// False when the member at `member` (at most `size` bytes) carries a
// checksum of its header that its header does not have. libdeflate passes
// over that checksum; gzip does not. A header cut short is left to
// libdeflate, which reports it.
bool HeaderChecksumHolds(const std::uint8_t* member, std::size_t size) {
  if (size < kFixedHeaderBytes || (member[kFlagsAt] & kFlagHeaderChecksum) == 0) return true;
  const std::uint8_t flags = member[kFlagsAt];
  std::size_t at = kFixedHeaderBytes;
  if (flags & kFlagExtra) {
    if (size - at < 2) return true;
    at += 2 + (member[at] | (member[at + 1] << 8));
  }
  for (const std::uint8_t text_flag : {kFlagName, kFlagComment}) {
    if ((flags & text_flag) == 0 || at >= size) continue;
    const std::uint8_t* end = std::find(member + at, member + size, 0);
    at = static_cast<std::size_t>(end - member) + 1;
  }
  if (at > size || size - at < 2) return true;
  const std::uint32_t crc = libdeflate_crc32(0, member, at);
  return (crc & 0xFFFF) == static_cast<std::uint32_t>(member[at] | (member[at + 1] << 8));
}

}  // namespace

bool IsGzipName(std::string_view name) { return name.ends_with(kGzipSuffix); }

GzipInflater::~GzipInflater() { libdeflate_free_decompressor(decompressor_); }

std::size_t GzipInflater::Inflate(const std::uint8_t* packed, std::size_t size, std::uint8_t* out,
                                  std::size_t max_out) {
  if (decompressor_ == nullptr) {
    decompressor_ = libdeflate_alloc_decompressor();
    if (decompressor_ == nullptr) throw std::bad_alloc();
  }
  std::size_t used = 0, inflated = 0;
  // Member after member, as gzip reads them; at least one.
  do {
    if (!HeaderChecksumHolds(packed + used, size - used)) throw EInOutError(kDamagedGzip);
    std::size_t member_in = 0, member_out = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(
        decompressor_, packed + used, size - used, out + inflated, max_out - inflated, &member_in, &member_out);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) throw EInOutError(kLargerThanProduct);
    if (result != LIBDEFLATE_SUCCESS) throw EInOutError(kDamagedGzip);
    used += member_in;
    inflated += member_out;
  } while (used < size && !AllZero(packed + used, size - used));
  return inflated;
}

GzipFile::GzipFile(std::size_t max_packed, std::size_t max_inflated)
    : max_packed_(max_packed), max_inflated_(max_inflated) {}

void GzipFile::Prepare() {
  if (packed_ != nullptr) return;
  // One byte more than a file may have tells a file that is too large.
  packed_.reset(new std::uint8_t[max_packed_ + 1]);
  inflated_.reset(new std::uint8_t[max_inflated_]);
}

void GzipFile::ReadFile(Platform& platform, const std::string& name) {
  Prepare();
  CheckFileName(name);
  std::size_t filled = 0;
  const IoCode code = ReadWholeFile(platform, name, packed_.get(), max_packed_, &filled);
  if (code != 0) throw EInOutError(code, name);
  if (filled > max_packed_) throw EInOutError(kLargerThanProduct);
  Inflate(packed_.get(), filled);
}

void GzipFile::Inflate(const std::uint8_t* packed, std::size_t size) {
  Prepare();
  inflated_size_ = 0;
  inflated_size_ = inflater_.Inflate(packed, size, inflated_.get(), max_inflated_);
}

}  // namespace pluv
