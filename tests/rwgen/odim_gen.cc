/*
 * Builds an ODIM_H5 RW composite as an HDF5 file held entirely in memory and returns its bytes,
 * plus a synthetic rain field for its 1100 x 1200 grid. OdimFile drives it: it opens a core-driver
 * file, creates the groups one after another and hands each scalar attribute to Writer, which
 * skips any attribute whose full path is listed in OdimContent::omitted. WriteData fills the cell
 * dataset and stores it in one of three layouts, and HourBefore derives the dataset's start time
 * from its end. Every HDF5 handle is wrapped in Id, so a failing call throws std::runtime_error
 * and the handles opened so far are closed during unwinding.
 */
#include "odim_gen.h"

#include <hdf5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "rwgen.h"

namespace rwgen {

namespace {

// The grid of the real files, and how they store it.
constexpr int kDeflateLevel = 4;
// Edge of the square chunks used by the float-tile layout; WriteData clamps it per axis to the
// dataset's size.
constexpr hsize_t kTile = 256;  // Storage::kFloatTiles
// Step in bytes by which the core driver grows the in-memory file image when it needs more room.
constexpr std::size_t kCoreIncrement = 1 << 20;

// An HDF5 id closed at the end of its scope; a failed call throws.
class Id {
 public:
  // A negative id throws here, before the object is complete, so the destructor never runs for it
  // and close_ only ever receives ids that HDF5 handed out.
  Id(hid_t id, herr_t (*close)(hid_t), const char* what) : id_(id), close_(close) {
    if (id_ < 0) throw std::runtime_error(std::string("HDF5: ") + what);
  }
  // Copying is deleted because two copies would close the same id twice; Group can still return an
  // Id by value because C++17 elides the copy of a returned temporary.
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  // The close status is dropped, so a failing close never throws from a destructor.
  ~Id() { close_(id_); }
  operator hid_t() const { return id_; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// Every herr_t-returning call in this file passes through here; a negative status becomes an
// exception naming the call, e.g. "HDF5: H5Awrite".
void Check(herr_t status, const char* what) {
  if (status < 0) throw std::runtime_error(std::string("HDF5: ") + what);
}

// Writes groups and scalar attributes into one open file; it keeps a reference to odim, which must
// outlive the Writer.
class Writer {
 public:
  Writer(hid_t file, const OdimContent& odim) : file_(file), odim_(odim) {}

  // The group `path`, for attributes and datasets below it.
  Id Group(const std::string& path) {
    // The path is absolute and resolved from the file, so a parent such as /dataset1 must exist
    // before /dataset1/how is created.
    return Id(H5Gcreate2(file_, path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "H5Gcreate2");
  }
  // A fixed-length, null-terminated ASCII string attribute, as the real files hold them.
  void Text(hid_t object, const std::string& path, const char* name, const std::string& value) {
    // Omitted attributes are skipped before any HDF5 object is made for them.
    if (Omitted(path, name)) return;
    Id type(H5Tcopy(H5T_C_S1), H5Tclose, "H5Tcopy");
    // The type's size counts the terminating null: "COMP" gives a 5-byte string type, and
    // value.c_str() supplies exactly those 5 bytes.
    Check(H5Tset_size(type, value.size() + 1), "H5Tset_size");
    Check(H5Tset_strpad(type, H5T_STR_NULLTERM), "H5Tset_strpad");
    Check(H5Tset_cset(type, H5T_CSET_ASCII), "H5Tset_cset");
    Write(object, name, type, type, value.c_str());
  }
  void Double(hid_t object, const std::string& path, const char* name, double value) {
    // Stored as little-endian IEEE double whatever the host's order; HDF5 converts from the native
    // double.
    if (!Omitted(path, name)) Write(object, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
  }
  void Size(hid_t object, const std::string& path, const char* name, int value) {
    // Size attributes go into the file as unsigned 64-bit little-endian integers: xsize 1100 is
    // written as the uint64 1100.
    const auto size = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    if (!Omitted(path, name)) Write(object, name, H5T_STD_U64LE, H5T_NATIVE_UINT64, &size);
  }

 private:
  bool Omitted(const std::string& path, const char* name) const {
    // Spells the path as entries of omitted are spelled: ("/", "Conventions") gives "/Conventions"
    // and ("/what", "date") gives "/what/date"; the match is exact and linear over the list.
    const std::string full = (path == "/" ? path : path + "/") + name;
    return std::find(odim_.omitted.begin(), odim_.omitted.end(), full) != odim_.omitted.end();
  }
  void Write(hid_t object, const char* name, hid_t file_type, hid_t memory_type, const void* value) {
    // Every attribute is scalar; the dataspace and attribute are closed on return, after the
    // write.
    Id space(H5Screate(H5S_SCALAR), H5Sclose, "H5Screate");
    Id attribute(H5Acreate2(object, name, file_type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
                 "H5Acreate2");
    Check(H5Awrite(attribute, memory_type, value), "H5Awrite");
  }

  hid_t file_;
  const OdimContent& odim_;
};

// The start of the hour that ends at `date` YYYYMMDD, `time` HHMMSS; the end
// itself when it is no valid time.
std::pair<std::string, std::string> HourBefore(const std::string& date, const std::string& time) {
  int y, mo, d, h, mi, s;
  // Exact lengths are required, so "2025922" or "54000" fall back to the end stamp unchanged; the
  // sscanf field widths split the digits.
  if (date.size() != 8 || time.size() != 6 || std::sscanf(date.c_str(), "%4d%2d%2d", &y, &mo, &d) != 3 ||
      std::sscanf(time.c_str(), "%2d%2d%2d", &h, &mi, &s) != 3) {
    return {date, time};
  }
  using namespace std::chrono;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Invalid calendar dates such as month 13 or February 30 fall back too; a negative month or day
  // becomes a huge unsigned value and fails ok() as well.
  if (!ymd.ok()) return {date, time};
  // Subtracting on a seconds timeline carries across day, month and year: 20250101 003000 gives
  // 20241231 233000.
  const sys_seconds start = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - hours{1};
  const year_month_day start_day{floor<days>(start)};
  // Time of day of the start: an end of 054000 gives 044000 on the same date.
  const hh_mm_ss<seconds> clock{start - floor<days>(start)};
  char start_date[16], start_time[16];
  std::snprintf(start_date, sizeof start_date, "%04d%02u%02u", static_cast<int>(start_day.year()),
                static_cast<unsigned>(start_day.month()), static_cast<unsigned>(start_day.day()));
  std::snprintf(start_time, sizeof start_time, "%02d%02d%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return {start_date, start_time};
}

void WriteData(hid_t group, const OdimContent& odim) {
  // A nonzero data_xsize or data_ysize overrides the grid size from /where, so the dataset can
  // disagree with xsize and ysize.
  const int cols = odim.data_xsize > 0 ? odim.data_xsize : odim.xsize;
  const int rows = odim.data_ysize > 0 ? odim.data_ysize : odim.ysize;
  // HDF5 dimensions go slowest first, rows then columns, matching the row-major index row * cols +
  // col below.
  const hsize_t dims[2] = {static_cast<hsize_t>(rows), static_cast<hsize_t>(cols)};
  // Without a cell function every cell is `undetect` (0 when that is no 16-bit value).
  const bool fits = odim.undetect >= 0 && odim.undetect <= 65535;
  std::vector<std::uint16_t> raw(static_cast<std::size_t>(rows) * cols,
                                 fits ? static_cast<std::uint16_t>(odim.undetect) : 0);
  if (odim.cells) {
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        // The cell function gets zero-based column and row, row 0 first, so raw holds the northern
        // row first.
        raw[static_cast<std::size_t>(row) * cols + col] = odim.cells(col, row);
      }
    }
  }
  Id space(H5Screate_simple(2, dims, nullptr), H5Sclose, "H5Screate_simple");
  Id create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "H5Pcreate");
  // The memory type written below is always native uint16; for float tiles HDF5 converts each word
  // to a 32-bit float on write.
  hid_t file_type = H5T_STD_U16LE;
  switch (odim.storage) {
    case OdimContent::Storage::kOneChunk:
      // One chunk the size of the whole dataset, deflated.
      Check(H5Pset_chunk(create, 2, dims), "H5Pset_chunk");
      Check(H5Pset_deflate(create, kDeflateLevel), "H5Pset_deflate");
      break;
    case OdimContent::Storage::kContiguous:
      // Filters need a chunked layout in HDF5, so this form stays uncompressed.
      break;
    case OdimContent::Storage::kFloatTiles: {
      // Clamped so small test grids still get a valid chunk: 1200 x 1100 gives 256 x 256 tiles, a
      // 100 x 300 grid gives 100 x 256.
      const hsize_t tile[2] = {std::min(kTile, dims[0]), std::min(kTile, dims[1])};
      Check(H5Pset_chunk(create, 2, tile), "H5Pset_chunk");
      // Shuffle is added before deflate, so it runs first in the filter pipeline.
      Check(H5Pset_shuffle(create), "H5Pset_shuffle");
      Check(H5Pset_deflate(create, kDeflateLevel), "H5Pset_deflate");
      file_type = H5T_IEEE_F32LE;
      break;
    }
  }
  Id data(H5Dcreate2(group, "data", file_type, space, H5P_DEFAULT, create, H5P_DEFAULT), H5Dclose,
          "H5Dcreate2");
  // H5S_ALL writes the whole dataspace from raw in one call.
  Check(H5Dwrite(data, H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data()), "H5Dwrite");
}

}  // namespace

std::string OdimFile(const OdimContent& odim) {
  Id access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "H5Pcreate");
  // false turns off the backing store, so the name given to H5Fcreate is never written to disk and
  // the image lives only in memory.
  Check(H5Pset_fapl_core(access, kCoreIncrement, false), "H5Pset_fapl_core");
  Id file(H5Fcreate("rwgen-odim.h5", H5F_ACC_TRUNC, H5P_DEFAULT, access), H5Fclose, "H5Fcreate");
  Writer w(file, odim);
  {
    // The root group exists with the file, so it is opened, not created.
    Id root(H5Gopen2(file, "/", H5P_DEFAULT), H5Gclose, "H5Gopen2");
    w.Text(root, "/", "Conventions", "ODIM_H5/V2_3");
  }
  {
    // Each group's handle lives in its own block and closes before the next group is made.
    Id what = w.Group("/what");
    w.Text(what, "/what", "date", odim.enddate);
    w.Text(what, "/what", "object", odim.object);
    w.Text(what, "/what", "source", "ORG:78,CTY:616,CMT:Deutscher Wetterdienst radolan@dwd.de");
    w.Text(what, "/what", "time", odim.endtime);
    w.Text(what, "/what", "version", "H5rad 2.3");
  }
  {
    Id where = w.Group("/where");
    w.Double(where, "/where", "LL_lat", odim.LL_lat);
    w.Double(where, "/where", "LL_lon", odim.LL_lon);
    w.Double(where, "/where", "LR_lat", odim.LR_lat);
    w.Double(where, "/where", "LR_lon", odim.LR_lon);
    w.Double(where, "/where", "UL_lat", odim.UL_lat);
    w.Double(where, "/where", "UL_lon", odim.UL_lon);
    w.Double(where, "/where", "UR_lat", odim.UR_lat);
    w.Double(where, "/where", "UR_lon", odim.UR_lon);
    // projdef can be left out either by with_projdef or by naming it in omitted.
    if (odim.with_projdef) w.Text(where, "/where", "projdef", odim.projdef);
    w.Double(where, "/where", "xscale", odim.xscale);
    w.Size(where, "/where", "xsize", odim.xsize);
    w.Double(where, "/where", "yscale", odim.yscale);
    w.Size(where, "/where", "ysize", odim.ysize);
  }
  {
    Id how = w.Group("/how");
    w.Text(how, "/how", "nodes", odim.nodes);
    w.Text(how, "/how", "software", "RADOLAN");
    w.Text(how, "/how", "sw_version", odim.sw_version);
  }
  // Held until the function ends while its subgroups are created beneath it.
  Id dataset1 = w.Group("/dataset1");
  {
    Id how = w.Group("/dataset1/how");
    w.Text(how, "/dataset1/how", "camethod", "RGA: STANDARD ADJUSTMENT WITH GAUGES");
  }
  {
    // HourBefore turns the end 20250922 054000 into the start 20250922 044000.
    const auto [startdate, starttime] = HourBefore(odim.enddate, odim.endtime);
    Id what = w.Group("/dataset1/what");
    w.Text(what, "/dataset1/what", "enddate", odim.enddate);
    w.Text(what, "/dataset1/what", "endtime", odim.endtime);
    w.Text(what, "/dataset1/what", "prodname", odim.prodname);
    w.Text(what, "/dataset1/what", "product", "COMP");
    w.Text(what, "/dataset1/what", "startdate", startdate);
    w.Text(what, "/dataset1/what", "starttime", starttime);
  }
  {
    Id data1 = w.Group("/dataset1/data1");
    WriteData(data1, odim);
    Id what = w.Group("/dataset1/data1/what");
    const std::string path = "/dataset1/data1/what";
    w.Double(what, path, "gain", odim.gain);
    w.Double(what, path, "nodata", odim.nodata);
    w.Double(what, path, "offset", odim.offset);
    w.Text(what, path, "quantity", odim.quantity);
    // undetect is written as given even when WriteData fell back to 0 for the cells.
    w.Double(what, path, "undetect", odim.undetect);
  }
  if (odim.padding > 0) {
    const hsize_t dims[1] = {odim.padding};
    // Chunks of at most 1 MiB: 3 MiB of padding gives three full chunks, smaller padding a single
    // chunk of its own size.
    const hsize_t chunk[1] = {std::min<hsize_t>(odim.padding, 1 << 20)};
    Id space(H5Screate_simple(1, dims, nullptr), H5Sclose, "H5Screate_simple");
    Id create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "H5Pcreate");
    Check(H5Pset_chunk(create, 1, chunk), "H5Pset_chunk");
    // Early allocation with fill at allocation makes every chunk exist now, holding the default
    // fill value, so the image grows by about padding bytes though nothing is written.
    Check(H5Pset_fill_time(create, H5D_FILL_TIME_ALLOC), "H5Pset_fill_time");
    Check(H5Pset_alloc_time(create, H5D_ALLOC_TIME_EARLY), "H5Pset_alloc_time");
    Id padding(H5Dcreate2(file, "/padding", H5T_STD_U8LE, space, H5P_DEFAULT, create, H5P_DEFAULT),
               H5Dclose, "H5Dcreate2");
  }
  // Flushed so the image holds all that was written while the file, access list and dataset1 group
  // are still open.
  Check(H5Fflush(file, H5F_SCOPE_GLOBAL), "H5Fflush");
  // The first call, with a null buffer, only asks for the size; the second copies the image and
  // must report the same size.
  const ssize_t size = H5Fget_file_image(file, nullptr, 0);
  if (size < 0) throw std::runtime_error("HDF5: H5Fget_file_image");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (H5Fget_file_image(file, bytes.data(), bytes.size()) != size) {
    throw std::runtime_error("HDF5: H5Fget_file_image");
  }
  return bytes;
}

// The coverage mask is computed once per call and shared by pointer with every copy of the
// returned function, so copies are cheap and each lookup is one index.
OdimCellFunction OdimRainField(int hour) {
  // The radar coverage: discs of 165 km around the sites, placed over the
  // middle of the grid as the German network is.
  constexpr int kCols = 1100, kRows = 1200;
  constexpr double kRange = 165.0;
  constexpr int kSites[][2] = {{330, 420}, {420, 300}, {560, 260}, {700, 300}, {820, 380}, {380, 560},
                               {520, 460}, {660, 470}, {800, 540}, {300, 700}, {450, 660}, {600, 640},
                               {740, 700}, {380, 850}, {530, 820}, {680, 860}, {560, 960}};
  auto covered = std::make_shared<std::vector<bool>>(static_cast<std::size_t>(kCols) * kRows, false);
  // Marks a cell when it lies within kRange cells of any site; break stops at the first covering
  // site. With xscale 1000 m one cell is 1 km.
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      for (const auto& site : kSites) {
        const double dx = col - site[0], dy = row - site[1];
        if (dx * dx + dy * dy <= kRange * kRange) {
          (*covered)[static_cast<std::size_t>(row) * kCols + col] = true;
          break;
        }
      }
    }
  }
  return [hour, covered](int col, int row) -> std::uint16_t {
    constexpr std::uint16_t kNodata = 65535;
    // Coordinates off the grid also get nodata instead of indexing past the mask.
    if (col < 0 || row < 0 || col >= kCols || row >= kRows ||
        !(*covered)[static_cast<std::size_t>(row) * kCols + col]) {
      return kNodata;
    }
    // A band of light rain drifting east and three showers that cross it.
    const double t = hour % 72, x = col, y = row;
    auto blob = [&](double cx, double cy, double peak, double width) {
      const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      return peak * std::exp(-r2 / (2 * width * width));
    };
    // The broad band is lowered by 6 so its fringes go negative and end up dry.
    double rain = blob(200 + 12 * t, 600 + 70 * std::sin(t / 9), 30, 180) - 6;
    rain += blob(300 + 10 * t, 750 - 3 * t, 380 * std::sin(3.14159 * (t + 5) / 40), 12);
    rain += blob(250 + 9 * t, 450 + 2 * t, 300, 9);
    rain += blob(400 + 7 * t, 600, 220 * (0.6 + 0.4 * std::cos(t / 5)), 15);
    const std::uint32_t noise = Hash(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row),
                                     static_cast<std::uint32_t>(hour));
    // Bits 8 and up of the hash scale the rain by a factor from 0.7 to just under 1.3.
    rain *= 0.7 + 0.6 * ((noise >> 8) % 1000) / 1000.0;
    // Values below 1 become 0 and the rest round and are capped at 5000, 500 mm with gain 0.1, so
    // no rain cell reaches the nodata word 65535.
    return static_cast<std::uint16_t>(rain < 1 ? 0 : std::min(std::lround(rain), 5000L));
  };
}

}  // namespace rwgen
