// Calls each library of the Windows prefix once, as pluvimport and the tools
// will: prints OK, or what failed, and exits non-zero then.
#include <archive.h>
#include <bzlib.h>
#include <curl/curl.h>
#include <hdf5.h>
#include <isa-l.h>
#include <libdeflate.h>
#include <nlohmann/json.hpp>
#include <proj.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string failures;

void Expect(bool ok, const char* what) {
  if (!ok) failures += std::string(failures.empty() ? "" : "; ") + what;
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text && std::string_view(text).starts_with(prefix);
}

// The RW grid's projection: the lower left corner of the 900 x 900 grid,
// 3.5889 E, 46.9526 N, lies at x = -523.4622 km, y = -4658.6447 km (within
// 10 m, as its degrees are rounded).
// PROJ looks for proj.db even for a PROJ string and goes on without it; it
// reports the missing file to its logger whatever the log level (PROJ 9.1),
// so the logger is one that says nothing.
void CheckProj() {
  PJ_CONTEXT* context = proj_context_create();
  proj_log_func(context, nullptr, [](void*, int, const char*) {});
  PJ* pj = proj_create(context, "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=10 +R=6370040 +units=km");
  Expect(pj != nullptr, "proj_create");
  if (pj) {
    const PJ_COORD xy = proj_trans(pj, PJ_FWD, proj_coord(proj_torad(3.5889), proj_torad(46.9526), 0, 0));
    Expect(std::fabs(xy.xy.x + 523.4622) < 0.01 && std::fabs(xy.xy.y + 4658.6447) < 0.01, "proj_trans");
    proj_destroy(pj);
  }
  proj_context_destroy(context);
}

// One gzip member made by libdeflate, inflated by libdeflate and by ISA-L.
void CheckGzip() {
  char text[4096];
  for (size_t i = 0; i < sizeof text; ++i) text[i] = static_cast<char>('a' + i * i % 7);
  unsigned char packed[sizeof text + 64];
  char unpacked[sizeof text];
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  const size_t packed_size = libdeflate_gzip_compress(compressor, text, sizeof text, packed, sizeof packed);
  libdeflate_free_compressor(compressor);
  Expect(packed_size > 0, "libdeflate_gzip_compress");

  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  Expect(decompressor != nullptr, "libdeflate_alloc_decompressor");
  size_t size = 0;
  Expect(libdeflate_gzip_decompress(decompressor, packed, packed_size, unpacked, sizeof unpacked, &size) ==
                 LIBDEFLATE_SUCCESS &&
             size == sizeof text && std::memcmp(unpacked, text, size) == 0,
         "libdeflate_gzip_decompress");
  libdeflate_free_decompressor(decompressor);

  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP;
  state.next_in = packed;
  state.avail_in = static_cast<uint32_t>(packed_size);
  state.next_out = reinterpret_cast<uint8_t*>(unpacked);
  state.avail_out = sizeof unpacked;
  std::memset(unpacked, 0, sizeof unpacked);
  Expect(isal_inflate(&state) == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH &&
             state.total_out == sizeof text && std::memcmp(unpacked, text, sizeof text) == 0,
         "isal_inflate");
}

}  // namespace

int main() {
  archive* reader = archive_read_new();
  Expect(reader && archive_read_support_format_tar(reader) == ARCHIVE_OK, "archive_read_support_format_tar");
  archive_read_free(reader);

  Expect(H5open() >= 0, "H5open");
  Expect(H5Zfilter_avail(H5Z_FILTER_DEFLATE) > 0, "H5Zfilter_avail(H5Z_FILTER_DEFLATE)");

  CheckProj();
  CheckGzip();
  Expect(nlohmann::json::parse(R"({"type": "Point", "coordinates": [8.5, 50.25]})")["coordinates"][1] == 50.25,
         "nlohmann::json::parse");
  Expect(StartsWith(sqlite3_libversion(), "3.40.1"), "sqlite3_libversion");
  Expect(StartsWith(BZ2_bzlibVersion(), "1.0.8"), "BZ2_bzlibVersion");
  Expect(StartsWith(zlibVersion(), ZLIB_VERSION), "zlibVersion");

  // libcurl speaks HTTPS through Schannel.
  Expect(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK, "curl_global_init");
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  Expect(curl && StartsWith(curl->version, "7.88.1") && StartsWith(curl->ssl_version, "Schannel"),
         "curl_version_info");
  CURL* easy = curl_easy_init();
  Expect(easy != nullptr, "curl_easy_init");
  curl_easy_cleanup(easy);
  curl_global_cleanup();

  if (!failures.empty()) {
    std::printf("failed: %s\n", failures.c_str());
    return 1;
  }
  std::printf("OK\n");
  return 0;
}
