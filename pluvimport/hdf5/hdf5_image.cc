/*
 * Reads an HDF5 file held in memory. OpenHdf5Image opens the bytes as a read-only file through the
 * core driver. ReadTextAttribute, ReadNumberAttribute and OpenDataset reach objects by absolute
 * path through WalkTo, which follows only hard links and tells kAbsent, kWrongForm and kUnreadable
 * apart. DatasetLayout admits a two-dimensional numeric dataset and marks one that is a single
 * deflated uint16 chunk covering the whole dataset; ReadDeflatedChunk fetches that chunk's stored
 * bytes, and ReadRows reads and converts a band of rows. Hdf5Id owns each handle and closes it
 * with the function it was given.
 */
#include "pluvimport/hdf5/hdf5_image.h"

#include <cstring>
#include <limits>

namespace pluv {

namespace {

// The core driver's allocation step; a read-only image never grows.
constexpr std::size_t kCoreIncrement = 1 << 16;
// The longest text attribute read; the real ones have at most 142 characters.
constexpr std::size_t kMaxText = 1 << 16;
// The most bytes of a value: an 8-byte integer or double.
constexpr std::size_t kMaxValueBytes = 8;

// Walks the absolute `path` component by component: every link must be a
// hard link (soft and external links are not followed, so that no file
// besides the image is ever opened) and every object but the last a group.
// `type` receives the type of the last object.
Hdf5Found WalkTo(hid_t file, const char* path, H5O_type_t* type) {
  // Grows one component per pass: for "/a/b/c" it tests "/a", "/a/b" and "/a/b/c" in turn.
  std::string prefix;
  const std::string_view rest(path);
  *type = H5O_TYPE_GROUP;  // the root
  // A path of "/" alone skips the loop and is the root group, kOk.
  std::size_t at = 1;      // behind the root's "/"
  while (at < rest.size()) {
    // Only a group can hold the next component; a dataset in the middle of the path is kWrongForm,
    // not kAbsent.
    if (*type != H5O_TYPE_GROUP) return Hdf5Found::kWrongForm;
    std::size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    prefix.append("/").append(rest.substr(at, end - at));
    at = end + 1;
    // H5Lexists comes first so that a missing link reads as kAbsent rather than as a failing
    // H5Lget_info (kUnreadable).
    const htri_t exists = H5Lexists(file, prefix.c_str(), H5P_DEFAULT);
    if (exists < 0) return Hdf5Found::kUnreadable;
    if (exists == 0) return Hdf5Found::kAbsent;
    H5L_info_t link;
    if (H5Lget_info(file, prefix.c_str(), &link, H5P_DEFAULT) < 0) return Hdf5Found::kUnreadable;
    // A soft or external link counts as no object at all.
    if (link.type != H5L_TYPE_HARD) return Hdf5Found::kAbsent;
    H5O_info_t info;
    if (H5Oget_info_by_name2(file, prefix.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0) {
      return Hdf5Found::kUnreadable;
    }
    *type = info.type;
  }
  return Hdf5Found::kOk;
}

// Opens attribute `name` of the object at `path` if it holds a single value
// of type class `wanted`; `type` receives its type.
Hdf5Found OpenAttribute(hid_t file, const char* path, const char* name, H5T_class_t wanted, Hdf5Id* attribute,
                        Hdf5Id* type) {
  H5O_type_t object_type;
  if (Hdf5Found found = WalkTo(file, path, &object_type); found != Hdf5Found::kOk) return found;
  const htri_t exists = H5Aexists_by_name(file, path, name, H5P_DEFAULT);
  if (exists < 0) return Hdf5Found::kUnreadable;
  if (exists == 0) return Hdf5Found::kAbsent;
  *attribute = Hdf5Id(H5Aopen_by_name(file, path, name, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if (!attribute->valid()) return Hdf5Found::kUnreadable;
  *type = Hdf5Id(H5Aget_type(attribute->get()), H5Tclose);
  Hdf5Id space(H5Aget_space(attribute->get()), H5Sclose);
  if (!type->valid() || !space.valid()) return Hdf5Found::kUnreadable;
  const H5T_class_t type_class = H5Tget_class(type->get());
  const bool number = type_class == H5T_INTEGER || type_class == H5T_FLOAT;
  // A number may be stored as integer or float, since ReadNumberAttribute converts it to double;
  // text must be a string type.
  if (wanted == H5T_STRING ? type_class != H5T_STRING : !number) return Hdf5Found::kWrongForm;
  // A scalar has one point; an array of two or more values is kWrongForm.
  if (H5Sget_simple_extent_npoints(space.get()) != 1) return Hdf5Found::kWrongForm;
  return Hdf5Found::kOk;
}

}  // namespace

// A function-local static, so it is built once, even when first reached from several threads.
std::mutex& Hdf5Lock() {
  static std::mutex lock;
  return lock;
}

// The self-move guard keeps Close from releasing the id being moved in; `other` keeps its close
// function but holds an invalid id, so its Close does nothing.
Hdf5Id& Hdf5Id::operator=(Hdf5Id&& other) noexcept {
  if (this != &other) {
    Close();
    id_ = other.id_;
    close_ = other.close_;
    other.id_ = H5I_INVALID_HID;
  }
  return *this;
}

void Hdf5Id::Close() {
  // A default Hdf5Id has no close function and an invalid id, so closing it is a no-op.
  if (id_ >= 0 && close_ != nullptr) close_(id_);
  id_ = H5I_INVALID_HID;
}

Hdf5Id OpenHdf5Image(std::string_view bytes) {
  // Turns off the library's automatic error printing before every open; failures surface only as
  // the return values checked below.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  if (bytes.empty()) return {};
  Hdf5Id access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  // No backing store, so nothing is written to disk; the strong close degree closes the file's
  // open objects along with it.
  if (!access.valid() || H5Pset_fapl_core(access.get(), kCoreIncrement, false) < 0 ||
      H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG) < 0 ||
      // The library copies the image; it never writes to it.
      H5Pset_file_image(access.get(), const_cast<char*>(bytes.data()), bytes.size()) < 0) {
    return {};
  }
  // The image comes from the access list, so the name is never opened on disk. An empty image or a
  // failed open yields an invalid Hdf5Id.
  return Hdf5Id(H5Fopen("pluvimport-image.h5", H5F_ACC_RDONLY, access.get()), H5Fclose);
}

Hdf5Found ReadTextAttribute(hid_t file, const char* path, const char* name, std::string* value) {
  Hdf5Id attribute, type;
  if (Hdf5Found found = OpenAttribute(file, path, name, H5T_STRING, &attribute, &type);
      found != Hdf5Found::kOk) {
    return found;
  }
  Hdf5Id memory(H5Tcopy(H5T_C_S1), H5Tclose);
  const H5T_cset_t cset = H5Tget_cset(type.get());
  if (!memory.valid() || cset < 0 || H5Tset_cset(memory.get(), cset) < 0) return Hdf5Found::kUnreadable;
  const htri_t variable = H5Tis_variable_str(type.get());
  if (variable < 0) return Hdf5Found::kUnreadable;
  // A variable-length string is allocated by the library and must be released with H5free_memory.
  if (variable > 0) {
    char* text = nullptr;
    if (H5Tset_size(memory.get(), H5T_VARIABLE) < 0 || H5Aread(attribute.get(), memory.get(), &text) < 0) {
      return Hdf5Found::kUnreadable;
    }
    // Stops at kMaxText bytes even when the library's text runs longer.
    value->assign(text != nullptr ? text : "", text != nullptr ? strnlen(text, kMaxText) : 0);
    H5free_memory(text);
    return Hdf5Found::kOk;
  }
  // For example, a fixed string of size 5 holding "ABCDE" with no null byte is read into 6 bytes
  // with a null added, keeping all five characters.
  const std::size_t size = H5Tget_size(type.get());
  if (size == 0 || size > kMaxText) return Hdf5Found::kWrongForm;
  // One byte more than stored, so that a text without a null byte keeps
  // its last character.
  std::string buffer(size + 1, '\0');
  if (H5Tset_size(memory.get(), size + 1) < 0 || H5Tset_strpad(memory.get(), H5T_STR_NULLTERM) < 0 ||
      H5Aread(attribute.get(), memory.get(), buffer.data()) < 0) {
    return Hdf5Found::kUnreadable;
  }
  // Stops at the first null byte, so padding and anything after an embedded null is dropped.
  value->assign(buffer.c_str());
  return Hdf5Found::kOk;
}

Hdf5Found ReadNumberAttribute(hid_t file, const char* path, const char* name, double* value) {
  Hdf5Id attribute, type;
  if (Hdf5Found found = OpenAttribute(file, path, name, H5T_FLOAT, &attribute, &type);
      found != Hdf5Found::kOk) {
    return found;
  }
  // A 16-byte float is kWrongForm rather than being narrowed.
  if (H5Tget_size(type.get()) > kMaxValueBytes) return Hdf5Found::kWrongForm;
  return H5Aread(attribute.get(), H5T_NATIVE_DOUBLE, value) < 0 ? Hdf5Found::kUnreadable : Hdf5Found::kOk;
}

Hdf5Found OpenDataset(hid_t file, const char* path, Hdf5Id* dataset) {
  H5O_type_t type;
  if (Hdf5Found found = WalkTo(file, path, &type); found != Hdf5Found::kOk) return found;
  if (type != H5O_TYPE_DATASET) return Hdf5Found::kWrongForm;
  *dataset = Hdf5Id(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
  return dataset->valid() ? Hdf5Found::kOk : Hdf5Found::kUnreadable;
}

Hdf5Found DatasetLayout(hid_t dataset, Hdf5Layout* layout) {
  Hdf5Id space(H5Dget_space(dataset), H5Sclose);
  Hdf5Id type(H5Dget_type(dataset), H5Tclose);
  Hdf5Id create(H5Dget_create_plist(dataset), H5Pclose);
  if (!space.valid() || !type.valid() || !create.valid()) return Hdf5Found::kUnreadable;
  hsize_t dims[2];
  // Exactly two dimensions; dims[0] is the row count.
  if (H5Sget_simple_extent_ndims(space.get()) != 2 ||
      H5Sget_simple_extent_dims(space.get(), dims, nullptr) != 2) {
    return Hdf5Found::kWrongForm;
  }
  const H5T_class_t type_class = H5Tget_class(type.get());
  const std::size_t value_bytes = H5Tget_size(type.get());
  if ((type_class != H5T_INTEGER && type_class != H5T_FLOAT) || value_bytes == 0 ||
      value_bytes > kMaxValueBytes) {
    return Hdf5Found::kWrongForm;
  }
  const H5D_layout_t storage = H5Pget_layout(create.get());
  // External storage and layouts other than these three are refused.
  if ((storage != H5D_COMPACT && storage != H5D_CONTIGUOUS && storage != H5D_CHUNKED) ||
      H5Pget_external_count(create.get()) != 0) {
    return Hdf5Found::kWrongForm;
  }
  layout->rows = dims[0];
  layout->cols = dims[1];
  // Covers both 1- and 2-byte unsigned integers.
  layout->unsigned_16 =
      type_class == H5T_INTEGER && H5Tget_sign(type.get()) == H5T_SGN_NONE && value_bytes <= 2;
  layout->one_deflated_chunk = false;
  layout->chunk_bytes = 0;
  if (storage != H5D_CHUNKED) return Hdf5Found::kOk;
  hsize_t chunk[2];
  if (H5Pget_chunk(create.get(), 2, chunk) != 2) return Hdf5Found::kWrongForm;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping: a 900 x 900 chunk of 2-byte values gives 1,620,000, while a
  // product beyond 2^64 gives the largest uint64.
  layout->chunk_bytes =
      chunk[0] != 0 && chunk[1] > kMax / chunk[0] / value_bytes ? kMax : chunk[0] * chunk[1] * value_bytes;
  // The chunk must span the whole dataset, hold uint16 little-endian values and carry exactly one
  // filter, and that filter must be deflate.
  if (chunk[0] != dims[0] || chunk[1] != dims[1] || H5Tequal(type.get(), H5T_STD_U16LE) <= 0 ||
      H5Pget_nfilters(create.get()) != 1) {
    return Hdf5Found::kOk;
  }
  unsigned flags = 0, config = 0;
  std::size_t values = 0;
  layout->one_deflated_chunk =
      H5Pget_filter2(create.get(), 0, &flags, &values, nullptr, 0, nullptr, &config) == H5Z_FILTER_DEFLATE;
  return Hdf5Found::kOk;
}

bool ReadDeflatedChunk(hid_t dataset, std::size_t max_bytes, std::vector<std::uint8_t>* chunk) {
  const hsize_t origin[2] = {0, 0};
  hsize_t size = 0;
  // Zero stored bytes or more than `max_bytes` is refused before anything is allocated.
  if (H5Dget_chunk_storage_size(dataset, origin, &size) < 0 || size == 0 || size > max_bytes) return false;
  chunk->resize(size);
  std::uint32_t skipped_filters = 0;
  // A nonzero filter mask means deflate was skipped for this chunk, so its bytes would not be
  // deflated data.
  return H5Dread_chunk(dataset, H5P_DEFAULT, origin, &skipped_filters, chunk->data()) >= 0 &&
         skipped_filters == 0;
}

bool ReadRows(hid_t dataset, std::uint64_t first, std::uint64_t count, std::uint64_t cols, hid_t memory_type,
              void* out) {
  // Reads rows first to first + count - 1 across all `cols` columns, converted to `memory_type`;
  // `out` must hold count * cols such values.
  const hsize_t start[2] = {first, 0}, extent[2] = {count, cols};
  Hdf5Id file_space(H5Dget_space(dataset), H5Sclose);
  Hdf5Id memory_space(H5Screate_simple(2, extent, nullptr), H5Sclose);
  return file_space.valid() && memory_space.valid() &&
         H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) >= 0 &&
         H5Dread(dataset, memory_type, memory_space.get(), file_space.get(), H5P_DEFAULT, out) >= 0;
}

}  // namespace pluv
