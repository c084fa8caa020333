// Drops the files named in a list from the page cache (posix_fadvise
// DONTNEED, which needs no privileges), so that the next run reads them
// from the disk: the benchmark's "caches dropped" without root.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pluvevict LIST   (LIST: one path a line)\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  int failures = 0;
  for (std::string path; std::getline(list, path);) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::perror(path.c_str());
      ++failures;
    }
    if (fd >= 0) ::close(fd);
  }
  return failures == 0 ? 0 : 1;
}
