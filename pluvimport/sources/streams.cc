#include "pluvimport/sources/streams.h"

#include <bzlib.h>
#include <isa-l.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/printable_name.h"
#include "pluvimport/products/problem.h"
#include "pluvimport/products/rw_check.h"

namespace pluv {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1F, 0x8B, 0x08};
// The flags of a gzip member's header, and the bits gzip reserves.
constexpr std::size_t kGzipFlagsAt = 3;
constexpr unsigned char kGzipReservedFlags = 0xE0;
constexpr std::string_view kBzip2Magic = "BZh";
// Where the tar header keeps its checksum and its format name.
constexpr std::size_t kTarChecksumAt = 148, kTarChecksumSize = 8;
constexpr std::size_t kTarMagicAt = 257;

// What a product inflates to, most often: a header and the cells.

bool IsGzip(std::string_view head) {
  return head.size() >= sizeof kGzipMagic &&
         std::memcmp(head.data(), kGzipMagic, sizeof kGzipMagic) == 0;
}

bool IsBzip2(std::string_view head) {
  return head.size() >= 4 && head.starts_with(kBzip2Magic) && head[3] >= '1' && head[3] <= '9';
}

// The signature every HDF5 file begins with.
constexpr std::string_view kHdf5Signature("\x89HDF\r\n\x1a\n", 8);

bool IsHdf5(std::string_view head) { return head.starts_with(kHdf5Signature); }

// A tar header block whose checksum is right: the sum of its bytes with
// the checksum field taken as blanks, as unsigned or (old tars) signed bytes.
bool IsTarHeader(std::string_view head) {
  if (head.size() < kSniffSize || head[0] == '\0') return false;
  unsigned unsigned_sum = 0;
  int signed_sum = 0;
  for (std::size_t i = 0; i < kSniffSize; ++i) {
    const bool in_field = i >= kTarChecksumAt && i < kTarChecksumAt + kTarChecksumSize;
    unsigned_sum += in_field ? ' ' : static_cast<unsigned char>(head[i]);
    signed_sum += in_field ? ' ' : static_cast<signed char>(head[i]);
  }
  unsigned stored = 0;
  bool digits = false;
  for (std::size_t i = kTarChecksumAt; i < kTarChecksumAt + kTarChecksumSize; ++i) {
    const char c = head[i];
    if (c >= '0' && c <= '7') {
      if (digits && (head[i - 1] == ' ' || head[i - 1] == '\0')) return false;  // digits, a gap, digits
      stored = stored * 8 + (c - '0');
      digits = true;
    } else if (c != ' ' && c != '\0') {
      return false;
    }
  }
  return digits && (stored == unsigned_sum || static_cast<int>(stored) == signed_sum);
}

// The format name of ustar at its place: a tar header, if a damaged one.
bool HasTarMagic(std::string_view head) {
  return head.size() >= kSniffSize && head.substr(kTarMagicAt, 5) == "ustar";
}

}  // namespace

// One decompressor; Step() moves bytes from input to output.
class InflatingSource::Codec {
 public:
  virtual ~Codec() = default;
  // Inflates from [*in, in_end) into [*out, out_end), advancing both; true
  // when the current member has ended. Throws SourceError for damaged data.
  virtual bool Step(const char** in, const char* in_end, char** out, char* out_end) = 0;
  // Starts over for the next member.
  virtual void Restart() = 0;
};

namespace {

// gzip through ISA-L, which inflates several times faster than zlib.
class GzipCodec : public InflatingSource::Codec {
 public:
  GzipCodec() { Restart(); }
  bool Step(const char** in, const char* in_end, char** out, char* out_end) override {
    state_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(*in));
    state_.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(in_end - *in, 1u << 30));
    state_.next_out = reinterpret_cast<std::uint8_t*>(*out);
    state_.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out_end - *out, 1u << 30));
    const int result = isal_inflate(&state_);
    *in = reinterpret_cast<const char*>(state_.next_in);
    *out = reinterpret_cast<char*>(state_.next_out);
    if (result < 0) {
      throw SourceError(kDamagedCompression, result == ISAL_INCORRECT_CHECKSUM
                                                 ? "gzip: Prüfsumme falsch"
                                                 : "gzip: Daten beschädigt");
    }
    return state_.block_state == ISAL_BLOCK_FINISH;
  }
  void Restart() override {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_GZIP;
  }

 private:
  inflate_state state_;
};

class Bzip2Codec : public InflatingSource::Codec {
 public:
  Bzip2Codec() { Init(); }
  ~Bzip2Codec() override { BZ2_bzDecompressEnd(&stream_); }
  bool Step(const char** in, const char* in_end, char** out, char* out_end) override {
    stream_.next_in = const_cast<char*>(*in);
    stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(in_end - *in, 1u << 30));
    stream_.next_out = *out;
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out_end - *out, 1u << 30));
    const int result = BZ2_bzDecompress(&stream_);
    *in = stream_.next_in;
    *out = stream_.next_out;
    if (result != BZ_OK && result != BZ_STREAM_END) {
      throw SourceError(kDamagedCompression, "bzip2: Daten beschädigt");
    }
    return result == BZ_STREAM_END;
  }
  void Restart() override {
    BZ2_bzDecompressEnd(&stream_);
    Init();
  }

 private:
  void Init() {
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }
  bz_stream stream_;
};

}  // namespace

std::size_t MemorySource::Read(char* buffer, std::size_t size) {
  const std::size_t n = std::min(size, bytes_.size());
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

Form Sniff(std::string_view head) {
  // A tar begins with its first member's name, which may look like anything
  // else: a whole tar header wins over the signatures of the other forms.
  if (IsTarHeader(head)) return Form::kTar;
  if (IsGzip(head)) return Form::kGzip;
  if (IsBzip2(head)) return Form::kBzip2;
  if (LooksLikeRwProduct(head)) return Form::kRwProduct;
  if (IsHdf5(head)) return Form::kHdf5;
  if (HasTarMagic(head)) return Form::kTar;
  return Form::kOther;
}

std::string_view DescribeOther(std::string_view head) {
  if (head.empty()) return "leere Datei";
  // Text: printable ASCII, blanks and line ends, and UTF-8 sequences (a
  // sequence cut at the end of the head counts as text).
  bool text = true;
  for (std::size_t i = 0; i < head.size() && text;) {
    const auto byte = static_cast<unsigned char>(head[i]);
    if (byte < 0x80) {
      text = byte >= 0x20 ? byte != 0x7F : byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(byte);
    text = length != 0;
    for (std::size_t k = 1; text && k < length && i + k < head.size(); ++k) {
      text = (static_cast<unsigned char>(head[i + k]) & 0xC0) == 0x80;
    }
    i += std::max<std::size_t>(length, 1);
  }
  if (!text) return "unbekanntes Format";
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  const bool html = lower.find("<!doctype html") != std::string::npos || lower.find("<html") != std::string::npos;
  return html ? "HTML-Seite" : "Text";
}

std::string_view PeekSource::Peek(std::size_t size) {
  while (head_.size() < size) {
    const std::size_t have = head_.size();
    head_.resize(size);
    const std::size_t got = in_.Read(head_.data() + have, size - have);
    head_.resize(have + got);
    if (got == 0) break;
  }
  return std::string_view(head_).substr(head_read_, size);
}

std::size_t PeekSource::Read(char* buffer, std::size_t size) {
  if (head_read_ < head_.size()) {
    const std::size_t n = std::min(size, head_.size() - head_read_);
    std::memcpy(buffer, head_.data() + head_read_, n);
    head_read_ += n;
    return n;
  }
  return in_.Read(buffer, size);
}

void InflateBudget::Exceeded(std::uint64_t ratio) const {
  throw SourceError(kTooLarge, "entpackt mehr als das " + std::to_string(ratio) + "fache der gelesenen Bytes" +
                                   (ratio == waste_ratio_ ? " an anderem als Produkten" : "") +
                                   ", Rest der Quelle nicht gelesen")
      .EndingArchive();
}

void InflateBudget::Spend(std::size_t bytes) {
  inflated_ += bytes;
  if (inflated_ - std::min(handed_on_, inflated_) > allowance_ + waste_ratio_ * earned_) {
    Exceeded(waste_ratio_);
  }
  if (inflated_ > allowance_ + ratio_ * earned_) Exceeded(ratio_);
}

void InflateBudget::SpendOnProduct(std::size_t bytes) {
  inflated_ += bytes;
  handed_on_ += bytes;
  if (inflated_ > allowance_ + ratio_ * earned_) Exceeded(ratio_);
}

InflatingSource::InflatingSource(ByteSource& in, Form form, InflateBudget* budget,
                                 std::size_t input_block, bool prefix, bool earning)
    : in_(in),
      form_(form),
      budget_(budget),
      input_(std::max<std::size_t>(input_block, 16)),
      prefix_(prefix),
      earning_(earning && budget != nullptr) {
  if (form == Form::kGzip) {
    codec_ = std::make_unique<GzipCodec>();
  } else {
    codec_ = std::make_unique<Bzip2Codec>();
  }
}

InflatingSource::~InflatingSource() = default;

bool InflatingSource::FillInput() {
  if (input_ended_) return false;
  if (in_pos_ == in_end_) in_pos_ = in_end_ = 0;
  const std::size_t got = in_.Read(input_.data() + in_end_, input_.size() - in_end_);
  if (got == 0) input_ended_ = true;
  in_end_ += got;
  return got > 0;
}

// After the end of a member: true when another member follows; trailing
// zero bytes (the padding of tape blocks, up to kMaxPadding) end the
// stream, anything else is damage.
void InflatingSource::EnsureInput(std::size_t size) {
  while (in_end_ - in_pos_ < size && !input_ended_) {
    std::memmove(input_.data(), input_.data() + in_pos_, in_end_ - in_pos_);
    in_end_ -= in_pos_;
    in_pos_ = 0;
    FillInput();
  }
}

void InflatingSource::CheckMemberHeader() {
  member_start_ = false;
  if (form_ != Form::kGzip) return;
  // gzip's own rule, which ISA-L does not apply: a header with a reserved
  // flag bit set is damage. (A header cut short is the codec's to report.)
  EnsureInput(kGzipFlagsAt + 1);
  if (in_end_ - in_pos_ > kGzipFlagsAt && (input_[in_pos_ + kGzipFlagsAt] & kGzipReservedFlags) != 0) {
    throw SourceError(kDamagedCompression, "gzip: Kopf ungültig");
  }
}

bool InflatingSource::NextMemberFollows() {
  constexpr std::size_t kMagicSize = 4;
  constexpr std::size_t kMaxPadding = 1 << 20;
  EnsureInput(kMagicSize);
  const std::string_view rest(input_.data() + in_pos_, in_end_ - in_pos_);
  if (rest.empty()) return false;
  if (form_ == Form::kGzip ? IsGzip(rest) : IsBzip2(rest)) return true;
  for (std::size_t padding = 0;;) {
    const std::string_view left(input_.data() + in_pos_, in_end_ - in_pos_);
    padding += left.size();
    if (left.find_first_not_of('\0') != std::string_view::npos || padding > kMaxPadding) {
      throw SourceError(kDamagedCompression, form_ == Form::kGzip ? "gzip: fremde Daten nach dem Ende"
                                                                  : "bzip2: fremde Daten nach dem Ende");
    }
    in_pos_ = in_end_;
    if (!FillInput()) return false;
  }
}

std::size_t InflatingSource::Read(char* buffer, std::size_t size) {
  // A failure stands: the codec's state after it says nothing (ISA-L, past
  // a wrong checksum, would take the member as ended), so a reader that
  // asks again is told the same failure.
  if (failure_) std::rethrow_exception(failure_);
  try {
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
    return ReadOn(buffer, size);
  } catch (...) {
    failure_ = std::current_exception();
    throw;
  }
}

bool InflatingSource::Step(char* buffer, char** out, char* out_end) {
  const char* const start = input_.data() + in_pos_;
  const char* in = start;
  bool ended = false;
  try {
    ended = codec_->Step(&in, input_.data() + in_end_, out, out_end);
  } catch (const SourceError&) {
    // Damage found after some output of this read: that output is read
    // first and the failure at the next read, so that where it shows does
    // not depend on the pieces the input came in.
    if (*out == buffer) throw;
    pending_ = std::current_exception();
  }
  if (*out != buffer) member_read_ = member_;
  if (earning_) budget_->Earn(static_cast<std::size_t>(in - start));
  in_pos_ = in - input_.data();
  return ended;
}

std::size_t InflatingSource::ReadOn(char* buffer, std::size_t size) {
  char* out = buffer;
  char* const out_end = buffer + size;
  while (!finished_ && out == buffer && size > 0) {
    if (between_members_) {
      // What follows a member is looked at only once its bytes were read:
      // a failure there takes nothing of them away.
      between_members_ = false;
      if (NextMemberFollows()) {
        codec_->Restart();
        member_start_ = true;
        ++member_;
      } else {
        finished_ = true;
      }
      continue;
    }
    if (in_pos_ == in_end_ && !FillInput()) {
      // The input ended inside a member. The codec may still hold output.
      const bool ended = Step(buffer, &out, out_end);
      if (out != buffer) break;
      if (!ended && prefix_) {
        finished_ = true;
        break;
      }
      if (!ended) {
        throw SourceError(kDamagedCompression,
                          form_ == Form::kGzip ? "gzip: vorzeitig zu Ende" : "bzip2: vorzeitig zu Ende");
      }
    } else {
      if (member_start_) CheckMemberHeader();
      if (!Step(buffer, &out, out_end)) continue;
    }
    // The member ended, its checksums held (the codec throws otherwise).
    if (verified_) verified_(member_);
    between_members_ = true;
  }
  const std::size_t produced = out - buffer;
  if (budget_ != nullptr) budget_->Spend(produced);
  return produced;
}

void InflatingSource::ReadToTheEnd() {
  char block[1 << 16];
  while (Read(block, sizeof block) > 0) {
  }
}

bool ReadAll(ByteSource& in, std::size_t limit, std::string* out, std::int64_t expected) {
  constexpr std::size_t kStep = 1 << 20;
  // Room for the stream is reserved at once, so that the buffer never moves
  // (a copy while it grows would hold it twice): its size and a byte when
  // its size is known, else the largest stream taken; only what is read,
  // and a step beyond, is ever touched.
  out->clear();
  out->reserve(expected >= 0 ? std::min(static_cast<std::size_t>(expected), limit) + 1 : limit + 1);
  // One byte more than expected shows whether the stream goes on.
  std::size_t room = expected >= 0 ? static_cast<std::size_t>(expected) + 1 : kStep;
  room = std::min(room, limit + 1);
  out->resize(room);
  std::size_t have = 0;
  for (;;) {
    const std::size_t got = in.Read(out->data() + have, room - have);
    have += got;
    if (got == 0) break;
    if (have > limit) {
      out->resize(limit);
      return false;
    }
    if (have == room) {
      room = std::min(room + kStep, limit + 1);
      out->resize(room);
    }
  }
  out->resize(have);
  return true;
}

std::string InflateHead(std::string_view compressed, Form form, std::size_t size, bool prefix) {
  MemorySource memory(compressed);
  InflatingSource inflating(memory, form, nullptr, std::min<std::size_t>(compressed.size(), 1 << 16),
                            prefix);
  std::string head(size, '\0');
  std::size_t have = 0;
  while (have < size) {
    const std::size_t got = inflating.Read(head.data() + have, size - have);
    if (got == 0) break;
    have += got;
  }
  head.resize(have);
  return head;
}

void InflateAll(std::string_view compressed, Form form, std::size_t limit, std::string* out) {
  MemorySource memory(compressed);
  InflatingSource inflating(memory, form, nullptr, compressed.size());
  if (!ReadAll(inflating, limit, out)) {
    throw SourceError(kTooLarge, "entpackt mehr als " + std::to_string(limit) + " Bytes");
  }
}

namespace {

// Inflates the gzip stream `packed` with ISA-L block by block, handing each
// block to `take` until it returns false or the stream ends; throws
// SourceError for damage.
template <typename Take>
void InflateBlocks(std::string_view packed, Take&& take) {
  MemorySource memory(packed);
  InflatingSource inflating(memory, Form::kGzip, nullptr, packed.size());
  thread_local std::vector<char> block(1 << 16);
  for (;;) {
    const std::size_t got = inflating.Read(block.data(), block.size());
    if (got == 0 || !take(std::string_view(block.data(), got))) return;
  }
}

}  // namespace

bool InflatesTo(std::string_view packed, std::string_view bytes) {
  bool same = true;
  try {
    InflateBlocks(packed, [&](std::string_view got) {
      same = got.size() <= bytes.size() && std::memcmp(got.data(), bytes.data(), got.size()) == 0;
      bytes.remove_prefix(same ? got.size() : 0);
      return same;
    });
  } catch (const SourceError&) {
    return false;
  }
  return same && bytes.empty();
}

std::string DescribeGzipDamage(std::string_view packed, std::size_t limit) {
  // Read through to the end, or to `limit` inflated bytes, nothing kept.
  try {
    std::size_t total = 0;
    InflateBlocks(packed, [&](std::string_view got) { return (total += got.size()) <= limit; });
  } catch (const SourceError& e) {
    if (e.problem().reason == kDamagedCompression) return e.problem().detail;
  }
  return "gzip: Daten beschädigt";
}

}  // namespace pluv
