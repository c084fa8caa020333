// Files kept with gzip: read whole in large reads, every member inflated
// with libdeflate into one buffer, both within fixed bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"

struct libdeflate_decompressor;

namespace pluv {

// What is appended to a file's name when it is kept with gzip.
inline constexpr std::string_view kGzipSuffix = ".gz";

// True when `name` ends with kGzipSuffix.
bool IsGzipName(std::string_view name);

// The one judge of gzip members in the family: every program inflates a
// product kept with gzip, or delivered so, through it, so that what one
// program refuses every program refuses and what one reads every program
// reads to the same bytes.
class GzipInflater {
 public:
  GzipInflater() = default;
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;
  ~GzipInflater();

  // Inflates the `size` bytes of gzip members at `packed` into `out`, at
  // most `max_out` bytes, member after member as gzip reads them (zero
  // bytes after the last are padding); returns the bytes inflated. Damage
  // as gzip judges it, header rules included, fails with kDamagedGzip,
  // more than `max_out` bytes with kLargerThanProduct (EInOutError).
  std::size_t Inflate(const std::uint8_t* packed, std::size_t size, std::uint8_t* out, std::size_t max_out);

 private:
  libdeflate_decompressor* decompressor_ = nullptr;
};

// One .gz file at a time; the buffers are taken at the first file and used
// again for every file after it.
class GzipFile {
 public:
  // Files of more than `max_packed` bytes, or whose members inflate to more
  // than `max_inflated` bytes together, fail with kLargerThanProduct.
  GzipFile(std::size_t max_packed, std::size_t max_inflated);
  GzipFile(const GzipFile&) = delete;
  GzipFile& operator=(const GzipFile&) = delete;

  // Opens the file `name`, reads it to its end, closes it and inflates it;
  // a bad name, or an error of the system, fails as for a plain product,
  // damage as gzip with kDamagedGzip.
  void ReadFile(Platform& platform, const std::string& name);
  // Inflates `size` bytes of gzip members at `packed` (failures as above).
  void Inflate(const std::uint8_t* packed, std::size_t size);

  // The inflated bytes of the last file.
  const std::uint8_t* data() const { return inflated_.get(); }
  std::size_t size() const { return inflated_size_; }

 private:
  void Prepare();

  const std::size_t max_packed_;
  const std::size_t max_inflated_;
  // Not cleared when taken: only the pages that a file fills are touched.
  std::unique_ptr<std::uint8_t[]> packed_;
  std::unique_ptr<std::uint8_t[]> inflated_;
  std::size_t inflated_size_ = 0;
  GzipInflater inflater_;
};

}  // namespace pluv
