/*
 * Derives the name of a raster's projection file and writes kRadolanProjection into it as one line
 * ending in CRLF, through an OutputFile with a small buffer.
 */
#include "projection.h"

#include "output_file.h"

namespace pluv {

namespace {

constexpr std::string_view kRasterExtension = ".asc";
constexpr std::size_t kProjectionBuffer = 1024;

}  // namespace

std::string ProjectionFileName(const std::string& raster_name) {
  std::string_view base = raster_name;
  // Only a final ".asc" is replaced: "x.txt" gives "x.txt.prj".
  if (base.ends_with(kRasterExtension)) base.remove_suffix(kRasterExtension.size());
  return std::string(base) + ".prj";
}

void WriteProjectionFile(Platform& platform, const std::string& raster_name, Writing writing) {
  OutputFile file(platform, kProjectionBuffer);
  file.Create(ProjectionFileName(raster_name), writing);
  file.Append(kRadolanProjection);
  file.Append("\r\n");
  file.Close();
}

}  // namespace pluv
