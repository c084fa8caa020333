// The inflate floor of the period tools over products kept with gzip: reads
// every .gz file named in a list whole, in large reads, into one reused
// buffer, inflates its members with libdeflate into one reused buffer, on
// one thread, and does nothing else with them.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pluvgzipfloor LIST   (LIST: one .gz path a line)\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  std::vector<unsigned char> packed(2 * 1024 * 1024), inflated(2 * 1024 * 1024);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::string path;
  unsigned long long total = 0;
  while (std::getline(list, path)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::perror(path.c_str());
      return 1;
    }
    std::size_t filled = 0;
    ssize_t n;
    while ((n = ::read(fd, packed.data() + filled, packed.size() - filled)) > 0) {
      filled += static_cast<std::size_t>(n);
      if (filled == packed.size()) packed.resize(2 * packed.size());
    }
    ::close(fd);
    std::size_t in = 0, out = 0;
    while (in < filled) {
      std::size_t used = 0, got = 0;
      if (libdeflate_gzip_decompress_ex(decompressor, packed.data() + in, filled - in,
                                        inflated.data() + out, inflated.size() - out, &used,
                                        &got) != LIBDEFLATE_SUCCESS) {
        std::fprintf(stderr, "%s: not inflated\n", path.c_str());
        return 1;
      }
      in += used;
      out += got;
    }
    total += out;
  }
  libdeflate_free_decompressor(decompressor);
  std::printf("%llu bytes inflated\n", total);
  return 0;
}
