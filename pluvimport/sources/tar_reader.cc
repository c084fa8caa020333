#include "pluvimport/sources/tar_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <new>

#include "pluvimport/products/problem.h"

namespace pluv {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

// What a member that is neither file, folder nor link is, for a report line.
std::string KindOfMember(unsigned type) {
  switch (type) {
    case AE_IFIFO: return "FIFO im Archiv";
    case AE_IFCHR:
    case AE_IFBLK: return "Gerätedatei im Archiv";
    case AE_IFSOCK: return "Socket im Archiv";
    default: return "Mitglied einer Art, die nicht gelesen wird";
  }
}

}  // namespace

void TarReader::Free::operator()(archive* a) const { archive_read_free(a); }

TarReader::TarReader(ByteSource& in, InflateBudget* budget, bool inflated)
    : in_(in),
      budget_(budget),
      archive_(archive_read_new()),
      block_(kBlockSize, '\0'),
      earning_(budget != nullptr && !inflated) {
  if (!archive_) throw std::bad_alloc();
  archive_read_support_format_tar(archive_.get());
  if (archive_read_open(archive_.get(), this, nullptr, &TarReader::ReadCallback, nullptr) != ARCHIVE_OK) {
    Fail();
  }
}

TarReader::~TarReader() = default;

// libarchive pulls the stream through here. A failure of the stream below
// must not unwind through libarchive: it is kept and thrown afterwards.
std::int64_t TarReader::ReadCallback(archive* a, void* self, const void** block) {
  auto* reader = static_cast<TarReader*>(self);
  // libarchive may ask again after a failure it did not pass on (one in a
  // read ahead of what it needed): the stream below is not read past it.
  if (reader->source_failure_) {
    archive_set_error(a, EIO, "source failed");
    return -1;
  }
  try {
    const std::size_t got = reader->in_.Read(reader->block_.data(), reader->block_.size());
    *block = reader->block_.data();
    return static_cast<std::int64_t>(got);
  } catch (...) {
    reader->source_failure_ = std::current_exception();
    archive_set_error(a, EIO, "source failed");
    return -1;
  }
}

void TarReader::Fail() {
  broken_ = true;
  if (source_failure_) std::rethrow_exception(source_failure_);
  const char* message = archive_error_string(archive_.get());
  const std::string text = message != nullptr ? message : "";
  throw SourceError(kDamagedArchive,
                    text.find("runcated") != std::string::npos ? "vorzeitig zu Ende" : text);
}

bool TarReader::Next(Member* member) {
  archive_entry* entry = nullptr;
  const int result = archive_read_next_header(archive_.get(), &entry);
  // A failure of the stream below that libarchive passed over (the read of
  // the blocks that end the archive) still ends it as a failure.
  if (source_failure_) Fail();
  if (result == ARCHIVE_EOF) return false;
  if (result != ARCHIVE_OK && result != ARCHIVE_WARN) Fail();
  const char* path = archive_entry_pathname(entry);
  member->path = path != nullptr ? path : "";
  member->size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
  // The holes: the member's size less the data of its regions.
  sparse_ = member->sparse = archive_entry_sparse_reset(entry) > 0;
  holes_left_ = std::max<std::int64_t>(member->size, 0);
  la_int64_t offset = 0, length = 0;
  while (sparse_ && archive_entry_sparse_next(entry, &offset, &length) == ARCHIVE_OK) {
    holes_left_ -= std::max<la_int64_t>(length, 0);
  }
  holes_left_ = sparse_ ? std::max<std::int64_t>(holes_left_, 0) : 0;
  const auto type = archive_entry_filetype(entry);
  if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
    member->type = Member::Type::kLink;
  } else if (type == AE_IFREG) {
    member->type = Member::Type::kFile;
  } else if (type == AE_IFDIR) {
    member->type = Member::Type::kDirectory;
  } else {
    member->type = Member::Type::kOther;
    member->what = KindOfMember(type);
  }
  return true;
}

std::size_t TarReader::MemberData::Read(char* buffer, std::size_t size) {
  const la_ssize_t got = archive_read_data(reader_.archive_.get(), buffer, size);
  if (got < 0) reader_.Fail();
  if (reader_.sparse_ && reader_.budget_ != nullptr) {
    // Which bytes were holes is not told; the holes are counted first.
    const auto hole = static_cast<std::size_t>(std::min<std::int64_t>(got, reader_.holes_left_));
    reader_.holes_left_ -= static_cast<std::int64_t>(hole);
    if (reader_.earning_) reader_.budget_->Earn(static_cast<std::size_t>(got) - hole);
    reader_.budget_->Spend(hole);
  }
  return static_cast<std::size_t>(got);
}

void TarReader::SkipData() {
  if (archive_read_data_skip(archive_.get()) != ARCHIVE_OK || source_failure_) Fail();
}

}  // namespace pluv
