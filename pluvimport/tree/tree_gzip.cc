/*
 * Compresses products for the tree and checks gzip streams against products with the tools' own
 * inflater. GzipForTree and ReadAsTheToolsDo each keep thread_local state, one for each worker
 * thread. The view that ReadAsTheToolsDo returns therefore points into that thread's GzipFile, and
 * the next call on the same thread overwrites it. PackedIsExactly compares that view at once,
 * before any further call.
 */
#include "pluvimport/tree/tree_gzip.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

#include "common/failure.h"
#include "common/gzip_file.h"
#include "common/rw_product.h"
#include "pluvimport/sources/streams.h"

namespace pluv {

namespace {

struct FreeCompressor {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

void GzipForTree(std::string_view product, std::string* out) {
  // One compressor a worker, kept for all its products.
  thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
      libdeflate_alloc_compressor(kTreeGzipLevel));
  // The thread_local compressor is built once for each thread. If that allocation fails, it stays
  // null, and every later call on the thread throws again.
  if (!compressor) throw std::bad_alloc();
  // Sizing `out` to the worst-case bound lets libdeflate write straight into the string. The
  // resize at the end trims it to the bytes written.
  out->resize(libdeflate_gzip_compress_bound(compressor.get(), product.size()));
  const std::size_t size =
      libdeflate_gzip_compress(compressor.get(), product.data(), product.size(), out->data(), out->size());
  if (size == 0) throw std::bad_alloc();  // the bound is always enough
  out->resize(size);
}

std::optional<std::string_view> ReadAsTheToolsDo(std::string_view packed) {
  // A stream longer than the tools accept is refused before any inflating.
  if (packed.size() > kMaxGzipProductFile) return std::nullopt;
  // The tools' own reading of a .gz, its buffers kept by each worker.
  thread_local GzipFile gzip(kMaxGzipProductFile, kMaxInflatedProduct);
  try {
    gzip.Inflate(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
  } catch (const EInOutError&) {
    // Only EInOutError counts as the tools refusing the stream. Any other exception passes to the
    // caller.
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(gzip.data()), gzip.size());
}

bool PackedIsExactly(std::string_view packed, std::string_view product) {
  const std::optional<std::string_view> read = ReadAsTheToolsDo(packed);
  return read && *read == product;
}

bool FitToLayAsItCame(std::string_view packed, std::string_view product) {
  // The size bounds are checked first, so InflatesTo is reached only for streams and products
  // within the tools' bounds.
  return packed.size() <= kMaxGzipProductFile && product.size() <= kMaxInflatedProduct &&
         InflatesTo(packed, product);
}

}  // namespace pluv
