// rwgen's delivery forms: products packed the way the weather service
// delivers them (gzip, bzip2, tar archives of them, archives in archives),
// and the damaged forms of such deliveries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct gzFile_s;  // zlib's file, written by TarGzFile

namespace rwgen {

// `bytes` compressed as one gzip member (level 6, as gzip writes by default).
std::string Gzip(std::string_view bytes, int level = 6);
// What the gzip members `packed` inflate to; throws when they are damaged.
std::string Gunzip(std::string_view packed);
// `bytes` compressed as one bzip2 stream.
std::string Bzip2(std::string_view bytes);
// A gzip member that inflates to `size` zero bytes, made without holding
// them: a decompression bomb.
std::string GzipOfZeros(std::size_t size);
// A bzip2 stream of `size` zero bytes, made the same way (40 MiB of zeros
// pack into less than a hundred bytes).
std::string Bzip2OfZeros(std::size_t size);

// One entry of a tar archive.
struct TarMember {
  enum class Type { kFile, kDirectory, kSymlink, kHardlink };
  std::string path;         // as stored, ".." and a leading "/" included
  std::string bytes;        // kFile, and any member with `typeflag`
  Type type = Type::kFile;
  std::string link_target;  // kSymlink, kHardlink
  // Another type of member by its typeflag, its bytes as data: '6' a FIFO,
  // '3' and '4' devices, GNU 'D' a folder listing, 'M' a continued member.
  char typeflag = 0;
};
// A ustar archive of `members`, as GNU tar writes it (two zero blocks at
// the end). Paths longer than 100 characters are split into prefix and name.
std::string Tar(const std::vector<TarMember>& members);
// The header block of `member` with `size` bytes of data to follow (any
// size: base 256 beyond the octal field), for archives continued by hand.
std::string TarHeader(const TarMember& member, std::uint64_t size);
// A regular member, for brevity.
TarMember File(std::string path, std::string bytes);
// An archive of sparse members as GNU tar writes them with --sparse (the
// old GNU form, type 'S'): the longest run of zero blocks of each member
// (never its first or last block) is a hole, the bytes before and after it
// are stored. Throws when a member has no such run.
std::string SparseTar(const std::vector<TarMember>& members);

// A tar archive compressed with gzip (level 6), written to a file member by
// member, never held whole: a month of products as one delivery.
class TarGzFile {
 public:
  // Creates `path`, replacing it; throws on failure.
  explicit TarGzFile(const std::string& path);
  ~TarGzFile();
  TarGzFile(const TarGzFile&) = delete;
  TarGzFile& operator=(const TarGzFile&) = delete;
  // Appends a regular member `name` holding `bytes`.
  void Add(const std::string& name, std::string_view bytes);
  // Ends the archive (two zero blocks) and the file; throws on failure.
  void Close();

 private:
  void Write(std::string_view bytes);
  ::gzFile_s* file_;
  std::string path_;
};

}  // namespace rwgen
