// The members of a tar archive, read from a stream with libarchive. Only
// the tar format: compression is inflated by the streams below it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "pluvimport/sources/streams.h"

struct archive;

namespace pluv {

class TarReader {
 public:
  struct Member {
    enum class Type { kFile, kDirectory, kLink, kOther };
    std::string path;  // as stored in the archive
    Type type = Type::kOther;
    std::int64_t size = -1;  // -1 when the archive does not say
    bool sparse = false;     // its holes are made up while it is read
    std::string what;        // kOther: what it is instead of a file, in words
  };

  // The holes of sparse members count against `budget` (may be null) as
  // inflated bytes: they cost the archive nothing. When `in` holds the
  // source's own bytes (`inflated` false), the data stored of a sparse
  // member earns the budget.
  TarReader(ByteSource& in, InflateBudget* budget, bool inflated);
  ~TarReader();
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // Moves to the next member; false after the last. Throws SourceError
  // when the archive is damaged or ends too early.
  bool Next(Member* member);
  // The data of the current member.
  ByteSource& Data() { return data_; }
  // Passes by the rest of the current member's data; throws as Next().
  void SkipData();
  // True once the archive failed: nothing after the failure can be read.
  bool Broken() const { return broken_; }

 private:
  class MemberData : public ByteSource {
   public:
    explicit MemberData(TarReader& reader) : reader_(reader) {}
    std::size_t Read(char* buffer, std::size_t size) override;

   private:
    TarReader& reader_;
  };

  static std::int64_t ReadCallback(archive*, void* self, const void** block);
  [[noreturn]] void Fail();

  struct Free {
    void operator()(archive* a) const;
  };

  ByteSource& in_;
  InflateBudget* budget_;
  std::unique_ptr<archive, Free> archive_;
  std::string block_;
  std::exception_ptr source_failure_;  // what the stream below threw
  bool broken_ = false;
  bool earning_ = false;         // the stored data is the source's own
  bool sparse_ = false;          // the current member has holes
  std::int64_t holes_left_ = 0;  // and that many bytes of them not read yet
  MemberData data_{*this};
};

}  // namespace pluv
