/*
 * Builds the deliveries declared in delivery.h: gzip and bzip2 streams, ustar and old GNU sparse
 * tar archives, and a tar.gz file written member by member. Deflate and Bzip2OfZeros feed zeros
 * from a buffer of at most 1 MiB, so a huge output is compressed without holding its input. Header
 * builds one 512-byte ustar block with a fixed mode, owner and time plus its checksum. Tar,
 * SparseTar and TarGzFile pad each member's data to whole blocks and end with two zero blocks,
 * which TarGzFile writes only in Close.
 */
#include "delivery.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rwgen {

namespace {

constexpr std::size_t kBlock = 512;

// When `zeros` is above zero, `bytes` is ignored and `zeros` NUL bytes are pumped in chunks, e.g.
// 3 MiB as three 1 MiB pumps, before the Z_FINISH pump.
std::string Deflate(std::string_view bytes, int level, std::size_t zeros) {
  z_stream z{};
  // 16 + 15 window bits: a gzip wrapper.
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out;
  std::string zero_chunk(zeros > 0 ? std::min<std::size_t>(zeros, 1 << 20) : 0, '\0');
  char chunk[1 << 16];
  auto pump = [&](const char* data, std::size_t size, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      deflate(&z, flush);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  if (zeros > 0) {
    for (std::size_t left = zeros; left > 0;) {
      std::size_t n = std::min(left, zero_chunk.size());
      pump(zero_chunk.data(), n, Z_NO_FLUSH);
      left -= n;
    }
  } else {
    pump(bytes.data(), bytes.size(), Z_NO_FLUSH);
  }
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// Writes `value` as an octal field of `size` bytes, NUL-terminated (its
// last digits, should it need more than size - 1).
void Octal(char* field, std::size_t size, unsigned long long value) {
  char text[32];
  const int digits = std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(size - 1), value);
  // snprintf returns how many digits it wrote, so the offset is zero unless the value overflows
  // the field; size 8 and 0755 give "0000755".
  std::memcpy(field, text + (digits - static_cast<int>(size - 1)), size - 1);
  field[size - 1] = '\0';
}

// Writes `value` as a size field of 12 bytes: octal, or base 256 (a first
// byte 0x80, then the value big-endian) when it needs more than 11 digits.
void SizeField(char* field, std::uint64_t value) {
  // 2^33 is 8^11, the first value that needs 12 octal digits; an 8 GiB member switches to base
  // 256.
  if (value < (std::uint64_t{1} << 33)) {
    Octal(field, 12, value);
    return;
  }
  field[0] = static_cast<char>(0x80);
  // Bytes 11 down to 1 take the value's low byte first, which leaves it big-endian in the last
  // eleven bytes.
  for (int i = 11; i >= 1; --i, value >>= 8) field[i] = static_cast<char>(value & 0xFF);
}

std::string Header(const TarMember& m, std::uint64_t size) {
  char h[kBlock] = {};
  std::string name = m.path, prefix;
  if (name.size() > 100) {
    // The slash must lie at or before index 155 so the prefix fits its 155-byte field, and the
    // name after it must fit 100 bytes, or the path is rejected.
    std::size_t slash = name.rfind('/', 155);
    if (slash == std::string::npos || name.size() - slash - 1 > 100) {
      throw std::invalid_argument("tar path too long: " + name);
    }
    prefix = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  std::memcpy(h, name.data(), name.size());
  Octal(h + 100, 8, m.type == TarMember::Type::kDirectory ? 0755 : 0644);
  Octal(h + 108, 8, 0);
  Octal(h + 116, 8, 0);
  SizeField(h + 124, size);
  Octal(h + 136, 12, 1466726400);  // 24 June 2016
  // Indexed by the Type enum's order: kFile '0', kDirectory '5', kSymlink '2', kHardlink '1'; a
  // nonzero typeflag overrides it.
  const char type[] = {'0', '5', '2', '1'};
  h[156] = m.typeflag != 0 ? m.typeflag : type[static_cast<int>(m.type)];
  std::memcpy(h + 157, m.link_target.data(), std::min<std::size_t>(m.link_target.size(), 100));
  std::memcpy(h + 257, "ustar\0" "00", 8);
  std::memcpy(h + 265, "root", 4);
  std::memcpy(h + 297, "root", 4);
  std::memcpy(h + 345, prefix.data(), prefix.size());
  // The checksum is summed with its own field as eight spaces; six octal digits and a NUL then
  // overwrite it, and the eighth space stays.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  return std::string(h, kBlock);
}

}  // namespace

std::string Gzip(std::string_view bytes, int level) { return Deflate(bytes, level, 0); }

std::string GzipOfZeros(std::size_t size) { return Deflate({}, 9, size); }

std::string Gunzip(std::string_view packed) {
  std::string out;
  char chunk[1 << 16];
  // Each pass inflates one gzip member and drops the input it used, so concatenated members come
  // out joined and a member that stops short throws.
  while (!packed.empty()) {
    z_stream z{};
    if (inflateInit2(&z, 16 + 15) != Z_OK) throw std::runtime_error("inflateInit2");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int result;
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      result = inflate(&z, Z_NO_FLUSH);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (result == Z_OK);
    packed.remove_prefix(packed.size() - z.avail_in);
    inflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("gzip damaged");
  }
  return out;
}

std::string Bzip2(std::string_view bytes) {
  // The buffer gets the input size plus 1% plus 600 bytes; `size` goes in as its capacity and
  // comes back as the compressed length.
  unsigned int size = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 600);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()),
                               static_cast<unsigned int>(bytes.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  }
  out.resize(size);
  return out;
}

std::string Bzip2OfZeros(std::size_t size) {
  bz_stream z{};
  if (BZ2_bzCompressInit(&z, 9, 0, 0) != BZ_OK) throw std::runtime_error("BZ2_bzCompressInit");
  const std::string zeros(std::min<std::size_t>(size, 1 << 20), '\0');
  std::string out;
  char chunk[1 << 16];
  // A size of 0 finishes on the first pass with no input, giving an empty bzip2 stream; otherwise
  // only the last chunk uses BZ_FINISH and loops until BZ_STREAM_END.
  for (std::size_t left = size;;) {
    const std::size_t n = std::min(left, zeros.size());
    z.next_in = const_cast<char*>(zeros.data());
    z.avail_in = static_cast<unsigned>(n);
    left -= n;
    const int action = left == 0 ? BZ_FINISH : BZ_RUN;
    int result;
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      result = BZ2_bzCompress(&z, action);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (action == BZ_FINISH ? result != BZ_STREAM_END : z.avail_in > 0);
    if (left == 0) break;
  }
  BZ2_bzCompressEnd(&z);
  return out;
}

std::string Tar(const std::vector<TarMember>& members) {
  std::string out;
  for (const TarMember& m : members) {
    // Directories, symlinks and hard links record size 0 and store none of `bytes`, even when
    // `bytes` is set.
    const bool data = m.type == TarMember::Type::kFile || m.typeflag != 0;
    out += Header(m, data ? m.bytes.size() : 0);
    if (m.type == TarMember::Type::kFile || m.typeflag != 0) {
      out += m.bytes;
      // Pads to the next block: 700 bytes get 324 zeros, 1024 get none.
      out.append((kBlock - m.bytes.size() % kBlock) % kBlock, '\0');
    }
  }
  out.append(2 * kBlock, '\0');
  return out;
}

std::string TarHeader(const TarMember& member, std::uint64_t size) { return Header(member, size); }

std::string SparseTar(const std::vector<TarMember>& members) {
  std::string out;
  for (const TarMember& m : members) {
    const std::size_t size = m.bytes.size();
    // With size 2000, last is 1536. The scan covers the blocks from 512 up to `last`, so a hole
    // never takes the first or last block; `run` is where the current zero run began, and a later
    // run replaces the kept one only when longer.
    const std::size_t last = (size - 1) / kBlock * kBlock;  // the last block, stored
    std::size_t head = 0, tail = 0;                          // the hole
    for (std::size_t at = kBlock, run = kBlock; at < last; at += kBlock) {
      if (std::string_view(m.bytes).substr(at, kBlock).find_first_not_of('\0') != std::string_view::npos) {
        run = at + kBlock;
      } else if (at + kBlock - run > tail - head) {
        head = run;
        tail = at + kBlock;
      }
    }
    if (tail == head) throw std::invalid_argument("no hole: " + m.path);
    const std::string data = m.bytes.substr(0, head) + m.bytes.substr(tail);
    std::string h = Header(m, data.size());
    h[156] = 'S';
    std::memcpy(h.data() + 257, "ustar  ", 8);  // GNU's magic and version
    // The map lists two regions: `head` bytes at offset 0, then `size - tail` bytes at `tail`; the
    // header's size field holds only the stored bytes and offset 483 the real size.
    Octal(h.data() + 386, 12, 0);                // the map: two regions
    Octal(h.data() + 398, 12, head);
    Octal(h.data() + 410, 12, tail);
    Octal(h.data() + 422, 12, size - tail);
    Octal(h.data() + 483, 12, size);             // the whole size
    // The checksum is computed again because the type, magic and map changed after Header summed
    // it.
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    out += h + data;
    out.append((kBlock - data.size() % kBlock) % kBlock, '\0');
  }
  out.append(2 * kBlock, '\0');
  return out;
}

TarMember File(std::string path, std::string bytes) {
  return TarMember{std::move(path), std::move(bytes), TarMember::Type::kFile, {}};
}

TarGzFile::TarGzFile(const std::string& path) : file_(gzopen(path.c_str(), "wb6")), path_(path) {
  if (file_ == nullptr) throw std::runtime_error("cannot write " + path);
}

TarGzFile::~TarGzFile() {
  if (file_ != nullptr) gzclose(file_);
}

void TarGzFile::Write(std::string_view bytes) {
  // gzwrite reports zero bytes written as failure, so an empty write is skipped.
  if (!bytes.empty() && gzwrite(file_, bytes.data(), static_cast<unsigned>(bytes.size())) == 0) {
    throw std::runtime_error("cannot write " + path_);
  }
}

void TarGzFile::Add(const std::string& name, std::string_view bytes) {
  // The empty bytes of the File member do not matter: the header takes its size from `bytes`.
  Write(Header(File(name, ""), bytes.size()));
  Write(bytes);
  Write(std::string((kBlock - bytes.size() % kBlock) % kBlock, '\0'));
}

void TarGzFile::Close() {
  Write(std::string(2 * kBlock, '\0'));
  const int result = gzclose(file_);
  // Cleared before any throw so the destructor does not close the file a second time.
  file_ = nullptr;
  if (result != Z_OK) throw std::runtime_error("cannot write " + path_);
}

}  // namespace rwgen
