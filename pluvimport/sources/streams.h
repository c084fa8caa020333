// The bytes of sources as streams read front to back: files, what gzip and
// bzip2 inflate, and a look at the first bytes to tell what a stream holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pluv {

// A stream of bytes. Read failures and damaged data throw SourceError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes into `buffer`; 0 only at the end.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Bytes held in memory.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
};

// What a stream holds, told by its first bytes.
enum class Form { kGzip, kBzip2, kTar, kRwProduct, kHdf5, kOther };

// How many first bytes Sniff() wants to see (a tar header block).
constexpr std::size_t kSniffSize = 512;

// The form of a stream that begins with `head` (kSniffSize bytes, or all
// of a shorter stream).
Form Sniff(std::string_view head);

// What a stream of the form kOther that begins with `head` seems to be, for
// a report line: "leere Datei", "HTML-Seite" (a server's error page saved
// under a delivery's name), "Text", or "unbekanntes Format".
std::string_view DescribeOther(std::string_view head);

// A stream whose first bytes can be looked at before they are read.
class PeekSource : public ByteSource {
 public:
  explicit PeekSource(ByteSource& in) : in_(in) {}
  // The first `size` bytes, or all of a shorter stream.
  std::string_view Peek(std::size_t size);
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  ByteSource& in_;
  std::string head_;
  std::size_t head_read_ = 0;
};

// The bytes that all decompression of one source may produce, in
// proportion to the compressed bytes read from it so far: a delivery, a
// pipe's too, ends in time in proportion to its own size, and a
// decompression bomb is found out as soon as it outgrows what was read.
class InflateBudget {
 public:
  // What may be inflated before anything was read.
  static constexpr std::uint64_t kAllowance = std::uint64_t{64} << 20;
  // All that is inflated: a dry hour packs 860 to 1 with bzip2 at most.
  static constexpr std::uint64_t kRatio = 2000;
  // What is inflated and becomes no product (tar headers, other files, the
  // rest of an oversized member): a bomb made of anything but products.
  static constexpr std::uint64_t kWasteRatio = 50;

  InflateBudget() = default;
  // A budget of `allowance` bytes that grows by nothing (for tests).
  explicit InflateBudget(std::uint64_t allowance) : allowance_(allowance), ratio_(0), waste_ratio_(0) {}

  // `bytes` of compressed data of the source itself were read.
  void Earn(std::size_t bytes) { earned_ += bytes; }
  // `bytes` were inflated; throws SourceError when they are more than the
  // budget allows.
  void Spend(std::size_t bytes);
  // `bytes` inflated earlier are handed on as (what may be) a product.
  void HandOn(std::size_t bytes) { handed_on_ += bytes; }
  // A worker may inflate `bytes` of a product handed on; throws as Spend().
  void SpendOnProduct(std::size_t bytes);

 private:
  [[noreturn]] void Exceeded(std::uint64_t ratio) const;

  std::uint64_t allowance_ = kAllowance, ratio_ = kRatio, waste_ratio_ = kWasteRatio;
  std::uint64_t earned_ = 0, inflated_ = 0, handed_on_ = 0;
};

// The bytes that gzip (kGzip) or bzip2 (kBzip2) inflate from `in`, members
// or streams one after another; damaged or cut data throws SourceError.
// The checksums of each gzip member (its CRC and length) and each bzip2
// stream (its blocks' and its own CRC) are verified at its end: the bytes
// that came before from a member are sound only then.
class InflatingSource : public ByteSource {
 public:
  class Codec;
  // Told the number (from 0) of each member whose checksums held, at its end.
  using MemberVerified = std::function<void(std::uint64_t member)>;
  // `budget` may be null; `input_block` is the size of the reads from `in`.
  // With `earning`, `in` is the source's own bytes, not inflated ones: what
  // is consumed of them earns the budget. With `prefix`, `in` holds only
  // the first part of the stream: its end is the end of what can be
  // inflated, no damage.
  InflatingSource(ByteSource& in, Form form, InflateBudget* budget,
                  std::size_t input_block = 1 << 20, bool prefix = false, bool earning = false);
  ~InflatingSource() override;
  // Once a read failed, every later one throws the same failure.
  std::size_t Read(char* buffer, std::size_t size) override;
  // Calls `verified` at the end of each member whose checksums held.
  void OnMemberVerified(MemberVerified verified) { verified_ = std::move(verified); }
  // The member that the last byte read came from, and the member being read.
  std::uint64_t member_read() const { return member_read_; }
  std::uint64_t member() const { return member_; }
  // True when every member was read to its end; when reading failed.
  bool finished() const { return finished_; }
  bool failed() const { return failure_ != nullptr; }
  // Reads the rest, and drops it (its checksums are verified on the way).
  void ReadToTheEnd();

 private:
  // Read(), which keeps a failure of this.
  std::size_t ReadOn(char* buffer, std::size_t size);
  // One step of the codec over the input waiting, into [*out, out_end);
  // true when the member ended. `buffer` is where this read's output began.
  bool Step(char* buffer, char** out, char* out_end);
  bool FillInput();
  // Reads on until `size` bytes of input wait, or the input has ended.
  void EnsureInput(std::size_t size);
  // Applies gzip's rules for a member's header, at the start of each member.
  void CheckMemberHeader();
  bool NextMemberFollows();

  ByteSource& in_;
  Form form_;
  InflateBudget* budget_;
  std::unique_ptr<Codec> codec_;
  std::vector<char> input_;
  std::size_t in_pos_ = 0, in_end_ = 0;
  bool input_ended_ = false;
  bool finished_ = false;
  bool member_start_ = true;
  bool between_members_ = false;  // a member ended; what follows is not looked at yet
  bool prefix_ = false;
  bool earning_ = false;
  std::uint64_t member_ = 0, member_read_ = 0;
  std::exception_ptr pending_;  // damage found behind output already read: the next read throws it
  std::exception_ptr failure_;  // what a read threw; every later read throws it again
  MemberVerified verified_;
};

// Reads the rest of `in` into `out`, at most `limit` bytes; false when the
// stream holds more. `expected` is the size it has when known (-1: unknown),
// so that `out` takes no more memory than it needs.
bool ReadAll(ByteSource& in, std::size_t limit, std::string* out, std::int64_t expected = -1);

// The first `size` bytes that gzip or bzip2 `compressed` inflate to (fewer
// when it holds fewer); throws SourceError for damaged data among them.
// `compressed` may be the first part of a stream (`prefix`).
std::string InflateHead(std::string_view compressed, Form form, std::size_t size, bool prefix = false);

// Puts the bytes that gzip or bzip2 `compressed` inflate to into `out`, at
// most `limit`; throws SourceError for damaged data and for more.
void InflateAll(std::string_view compressed, Form form, std::size_t limit, std::string* out);

// True when ISA-L, which holds to the format's counts of codes as gzip and
// zlib do, inflates the gzip stream `packed` to exactly `bytes`.
bool InflatesTo(std::string_view packed, std::string_view bytes);

// The detail of a report line for the gzip stream `packed`, which the
// family's inflater (GzipInflater) found damaged: what the damage looks
// like (cut short, a wrong checksum, foreign bytes after the end, ...), as
// far as the first `limit` bytes it inflates to tell.
std::string DescribeGzipDamage(std::string_view packed, std::size_t limit);

}  // namespace pluv
