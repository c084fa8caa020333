// HDF5 files read from memory: every id closed on every path, the library's
// error printing off, attributes and data read only after their type and
// shape were checked. The Debian HDF5 library is not thread-safe: every
// call into it, these functions' included, holds Hdf5Lock().
#pragma once

#include <hdf5.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pluv {

// The one lock of the HDF5 library.
std::mutex& Hdf5Lock();

// An HDF5 id, closed when it goes out of scope; invalid when the call that
// made it failed.
class Hdf5Id {
 public:
  Hdf5Id() = default;
  Hdf5Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  Hdf5Id(Hdf5Id&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = H5I_INVALID_HID; }
  Hdf5Id& operator=(Hdf5Id&& other) noexcept;
  Hdf5Id(const Hdf5Id&) = delete;
  Hdf5Id& operator=(const Hdf5Id&) = delete;
  ~Hdf5Id() { Close(); }

  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }

 private:
  void Close();
  hid_t id_ = H5I_INVALID_HID;
  herr_t (*close_)(hid_t) = nullptr;
};

// Opens the file image `bytes` read-only; invalid when it is no readable
// HDF5 file (cut short, damaged superblock). Also switches the library's
// error printing off.
Hdf5Id OpenHdf5Image(std::string_view bytes);

// What reading an attribute or object found.
enum class Hdf5Found {
  kOk,
  kAbsent,      // no such object or attribute, or one behind a soft or external link
  kWrongForm,   // there, but not a single text or number
  kUnreadable,  // the library failed to read what is there
};

// The text attribute `name` of the object at the absolute `path`: fixed or
// variable length, a single value, cut at its first null byte.
Hdf5Found ReadTextAttribute(hid_t file, const char* path, const char* name, std::string* value);
// The numeric attribute (integer or floating point) as a double.
Hdf5Found ReadNumberAttribute(hid_t file, const char* path, const char* name, double* value);

// Opens the dataset at `path`; kOk with `dataset` set, or why not.
Hdf5Found OpenDataset(hid_t file, const char* path, Hdf5Id* dataset);

// How a two-dimensional dataset stores its cells.
struct Hdf5Layout {
  std::uint64_t rows = 0, cols = 0;
  bool unsigned_16 = false;         // unsigned integers of at most 16 bits
  bool one_deflated_chunk = false;  // 16-bit little-endian words in one deflated chunk of its size
  std::uint64_t chunk_bytes = 0;    // a chunked dataset's chunk, uncompressed
};
// The layout of `dataset`; kWrongForm when it has not two dimensions,
// holds no numbers, or keeps its cells outside the file (external or
// virtual storage).
Hdf5Found DatasetLayout(hid_t dataset, Hdf5Layout* layout);

// The stored chunk of a dataset of one_deflated_chunk, still compressed
// (a zlib stream); false when it cannot be read as it is stored.
bool ReadDeflatedChunk(hid_t dataset, std::size_t max_bytes, std::vector<std::uint8_t>* chunk);
// Reads rows `first` to `first + count - 1` of all `cols` columns, converted
// to `memory_type` (H5T_NATIVE_UINT16 or H5T_NATIVE_DOUBLE), into `out`.
bool ReadRows(hid_t dataset, std::uint64_t first, std::uint64_t count, std::uint64_t cols, hid_t memory_type,
              void* out);

}  // namespace pluv
