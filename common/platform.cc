#include "platform.h"

namespace pluv {

IoCode ReadWholeFile(Platform& platform, const std::string& name, std::uint8_t* buffer, std::size_t max,
                     std::size_t* size) {
  *size = 0;
  FileHandle file = kNoFile;
  IoCode code = platform.OpenForReading(name, &file);
  if (code != 0) return code;
  // As few reads as the system needs: usually one, and one that finds the end.
  std::size_t filled = 0;
  for (;;) {
    std::size_t got = 0;
    code = platform.ReadFile(file, buffer + filled, max + 1 - filled, &got);
    if (code != 0 || got == 0) break;
    filled += got;
    if (filled > max) break;
  }
  const IoCode closed = platform.CloseFile(file);
  *size = filled;
  if (code != 0) return code;
  if (filled > max) return 0;  // told by the size; the file is closed whatever its close said
  return closed;
}

}  // namespace pluv
