#include "rw_product.h"

#include <algorithm>
#include <cstring>

#include "printable_name.h"
#include "product_readers.h"

namespace pluv {

namespace {

// The size of a read: large enough for few requests, small enough for the
// caches (on the machines we measured, 64 KiB reads beat whole-file reads).
constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

RwReader::RwReader(Platform& platform, PlainProducts plain)
    : platform_(platform), buffer_(kBlock), gzip_(kMaxGzipProductFile, kMaxInflatedProduct), plain_(plain) {}

RwReader::~RwReader() {
  if (file_ != kNoFile) platform_.CloseFile(file_);
}

void RwReader::OpenRwProduct(const std::string& name) {
  if (from_readers_) {
    readers_->Release();
    from_readers_ = false;
  }
  if (file_ != kNoFile) {
    platform_.CloseFile(file_);
    file_ = kNoFile;
  }
  start_ = filled_ = 0;
  cells_read_ = 0;
  if (readers_ != nullptr) {
    if (const ProductBytes* ready = readers_->Take(name)) {
      from_readers_ = whole_ = true;
      name_ = name;
      data_ = ready->data;
      filled_ = ready->size;
      return;
    }
  }
  name_ = name;
  whole_ = IsGzipName(name);
  if (whole_) {
    // Read, closed and inflated here, as a reader thread would have done.
    gzip_.ReadFile(platform_, name);
    data_ = gzip_.data();
    filled_ = gzip_.size();
    return;
  }
  CheckFileName(name);
  IoCode code = platform_.OpenForReading(name, &file_);
  if (code != 0) throw EInOutError(code, name);
  data_ = buffer_.data();
}

bool RwReader::ReadMore() {
  if (whole_) return false;
  std::size_t got = 0;
  IoCode code = platform_.ReadFile(file_, buffer_.data() + filled_, buffer_.size() - filled_, &got);
  if (code != 0) throw EInOutError(code, name_);
  filled_ += got;
  return got > 0;
}

void RwReader::SkipRwHeader(Console* echo) {
  // The header is scanned as it arrives; a header of any length passes
  // through the buffer block by block, and so does its grid field.
  grid_.Reset();
  for (;;) {
    if (start_ == filled_) {
      start_ = filled_ = 0;
      if (!ReadMore()) throw EInOutError(kReadPastEnd);  // no byte 3
    }
    const std::uint8_t* data = data_;
    const void* end = std::memchr(data + start_, kHeaderEnd, filled_ - start_);
    const std::size_t stop =
        end != nullptr ? static_cast<const std::uint8_t*>(end) - data + 1 : filled_;
    if (echo != nullptr) echo->WriteBytesAsLatin1(data + start_, stop - start_);
    grid_.Scan(data + start_, stop - start_ - (end != nullptr));  // without the byte 3
    start_ = stop;
    if (end != nullptr) break;
  }
}

void RwReader::CheckGrid() const {
  if (!grid_.OtherGrid()) return;
  // The field as the echo shows it, its control characters as \xHH: the
  // report stays one harmless line.
  const std::string field = std::string(kGridField) + std::string(grid_.value());
  throw EInOutError(kNotGrid900, name_, PrintableName(Latin1AsUtf8(field)));
}

bool RwReader::NextCells(RwCells* cells) {
  if (cells_read_ == kCells) return false;
  if (filled_ - start_ < 2) {
    if (whole_) return false;
    // Keep the odd byte of a cell word that a read cut in two.
    const std::size_t rest = filled_ - start_;
    if (rest == 1) buffer_[0] = buffer_[start_];
    start_ = 0;
    filled_ = rest;
    while (filled_ < 2) {
      if (!ReadMore()) return false;
    }
  }
  const int count = std::min(static_cast<int>((filled_ - start_) / 2), kCells - cells_read_);
  *cells = RwCells{data_ + start_, cells_read_, count};
  start_ += 2 * static_cast<std::size_t>(count);
  cells_read_ += count;
  return true;
}

bool RwReader::ReadAhead(const std::string& name) {
  if (readers_ == nullptr) {
    const int threads = platform_.ReaderThreads();
    if (threads < 1) return false;
    readers_ = std::make_unique<ProductReaders>(platform_, threads, kMaxGzipProductFile, kMaxInflatedProduct, plain_);
  }
  return readers_->Offer(name);
}

void RwReader::CloseRwProduct() {
  if (from_readers_) {
    // A reader thread read the file and closed it.
    readers_->Release();
    from_readers_ = false;
    return;
  }
  if (file_ == kNoFile) return;  // a .gz, closed once read
  FileHandle file = file_;
  file_ = kNoFile;
  IoCode code = platform_.CloseFile(file);
  if (code != 0) throw EInOutError(code, name_);
}

}  // namespace pluv
