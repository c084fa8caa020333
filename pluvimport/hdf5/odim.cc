#include "pluvimport/hdf5/odim.h"

#include <isa-l.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/rw_product.h"
#include "pluvimport/hdf5/grid_mapping.h"
#include "pluvimport/hdf5/hdf5_image.h"
#include "pluvimport/hdf5/odim_values.h"
#include "pluvimport/products/rw_header.h"

namespace pluv {

namespace {


// What an RW composite says of itself.
constexpr std::string_view kObject = "COMP", kProdname = "RW", kQuantity = "ACRR";
// The largest grid side taken; the real grids have 1100 x 1200 cells.
constexpr double kMaxGridSide = 2500;
// The largest uncompressed chunk the general path lets the library inflate.
constexpr std::uint64_t kMaxChunkBytes = 64 << 20;
// The general path reads doubles in stripes of about this many cells.
constexpr std::uint64_t kStripeCells = 1 << 20;
// The longest text of the file quoted in a detail.
constexpr std::size_t kMaxQuoted = 40;
// The grid descriptions whose cell tables are kept (3.2 MB each); a run
// meets one or two, damaged files may bring more.
constexpr std::size_t kMaxGridTables = 8;

constexpr char kWhat[] = "/what", kWhere[] = "/where", kHow[] = "/how";
constexpr char kDatasetWhat[] = "/dataset1/what", kDataWhat[] = "/dataset1/data1/what";
constexpr char kData[] = "/dataset1/data1/data";

// The end of the conversion when the file gives no product.
struct Refusal {
  OdimOutcome outcome;
};

[[noreturn]] void Refuse(OdimOutcome::Kind kind, std::string_view reason, std::string detail) {
  Refusal refusal;
  refusal.outcome.kind = kind;
  refusal.outcome.reason = reason;
  refusal.outcome.detail = std::move(detail);
  throw refusal;
}

// A text of the file as a detail shows it: printable ASCII, shortened.
std::string Quoted(std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, kMaxQuoted)) shown.push_back(c >= ' ' && c <= '~' ? c : '?');
  return text.size() > kMaxQuoted ? shown + "..." : shown;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string Where(const char* path, const char* name) { return std::string(path) + "/" + name; }

// An attribute that the conversion needs: missing or of another form
// makes the product incomplete, a failing read makes it unreadable.
void Need(Hdf5Found found, const char* path, const char* name) {
  if (found == Hdf5Found::kUnreadable) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, Where(path, name));
  }
  if (found == Hdf5Found::kAbsent) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(path, name) + ": fehlt");
  }
  if (found == Hdf5Found::kWrongForm) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(path, name) + ": kein einzelner Wert");
  }
}

std::string NeedText(hid_t file, const char* path, const char* name) {
  std::string value;
  Need(ReadTextAttribute(file, path, name, &value), path, name);
  return value;
}

double NeedNumber(hid_t file, const char* path, const char* name) {
  double value = 0;
  Need(ReadNumberAttribute(file, path, name, &value), path, name);
  return value;
}

// A text for the header only: what is missing or of another form is empty.
std::string HeaderText(hid_t file, const char* path, const char* name) {
  std::string value;
  const Hdf5Found found = ReadTextAttribute(file, path, name, &value);
  if (found == Hdf5Found::kUnreadable) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, Where(path, name));
  }
  return found == Hdf5Found::kOk ? value : std::string();
}

// One of the attributes that make the file an RW composite.
void Recognise(hid_t file, const char* path, const char* name, std::string_view wanted) {
  std::string value;
  const Hdf5Found found = ReadTextAttribute(file, path, name, &value);
  if (found == Hdf5Found::kUnreadable) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, Where(path, name));
  }
  if (found != Hdf5Found::kOk) Refuse(OdimOutcome::Kind::kNotRw, {}, Where(path, name) + ": fehlt");
  if (value != wanted) Refuse(OdimOutcome::Kind::kNotRw, {}, Where(path, name) + ": " + Quoted(value));
}

int GridSide(hid_t file, const char* name) {
  const double side = NeedNumber(file, kWhere, name);
  if (!(side >= 1 && side <= kMaxGridSide) || side != std::floor(side)) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(kWhere, name) + ": " + Number(side));
  }
  return static_cast<int>(side);
}

double CellSize(hid_t file, const char* name) {
  const double size = NeedNumber(file, kWhere, name);
  if (!(size > 0) || !std::isfinite(size)) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(kWhere, name) + ": " + Number(size));
  }
  return size;
}

double Degrees(hid_t file, const char* name, double limit) {
  const double degrees = NeedNumber(file, kWhere, name);
  if (!(std::fabs(degrees) <= limit)) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(kWhere, name) + ": " + Number(degrees));
  }
  return degrees;
}

double Finite(hid_t file, const char* path, const char* name) {
  const double value = NeedNumber(file, path, name);
  if (!std::isfinite(value)) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(path, name) + ": " + Number(value));
  }
  return value;
}

// What the HDF5 file gives, read while the library is locked.
struct OdimFields {
  std::string stamp, sw_version, nodes;
  GridDescription grid;
  Scaling scaling;
  std::vector<std::uint8_t> deflated;  // the one chunk of 16-bit words, compressed
  // The cells, xsize x ysize, the northern row first: inflated from
  // `deflated` or read by the library. Left uninitialised until then.
  std::unique_ptr<std::uint16_t[]> codes;
  bool codes_are_raw = false;  // 16-bit raw values; else codes of CodeOf()

  std::size_t Cells() const { return static_cast<std::size_t>(grid.xsize) * grid.ysize; }
};

void ReadCells(hid_t file, std::size_t file_size, OdimFields* fields) {
  Hdf5Id dataset;
  const Hdf5Found found = OpenDataset(file, kData, &dataset);
  if (found == Hdf5Found::kUnreadable) Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, kData);
  if (found == Hdf5Found::kAbsent) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, std::string(kData) + ": fehlt");
  }
  Hdf5Layout layout;
  const Hdf5Found form = found == Hdf5Found::kOk ? DatasetLayout(dataset.get(), &layout) : found;
  if (form == Hdf5Found::kUnreadable) Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, kData);
  if (form != Hdf5Found::kOk) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete,
           std::string(kData) + ": kein zweidimensionales Zahlenfeld");
  }
  const GridDescription& grid = fields->grid;
  if (layout.rows != static_cast<std::uint64_t>(grid.ysize) ||
      layout.cols != static_cast<std::uint64_t>(grid.xsize)) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete,
           std::string(kData) + ": " + std::to_string(layout.rows) + " x " + std::to_string(layout.cols) +
               " Zellen, /where: " + std::to_string(grid.ysize) + " x " + std::to_string(grid.xsize));
  }
  // The real files' form: the chunk as it is stored, inflated later
  // outside the lock. The chunk cannot be larger than the file.
  if (std::endian::native == std::endian::little && layout.one_deflated_chunk &&
      ReadDeflatedChunk(dataset.get(), file_size, &fields->deflated)) {
    return;
  }
  fields->deflated.clear();
  if (layout.chunk_bytes > kMaxChunkBytes) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable,
           std::string(kData) + ": Chunk von " + std::to_string(layout.chunk_bytes) + " Bytes");
  }
  const std::uint64_t rows = layout.rows, cols = layout.cols;
  fields->codes = std::make_unique_for_overwrite<std::uint16_t[]>(fields->Cells());
  fields->codes_are_raw = layout.unsigned_16;
  if (layout.unsigned_16) {
    if (!ReadRows(dataset.get(), 0, rows, cols, H5T_NATIVE_UINT16, fields->codes.get())) {
      Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, kData);
    }
    return;
  }
  const std::uint64_t stripe = std::max<std::uint64_t>(1, kStripeCells / cols);
  std::vector<double> values(std::min(stripe, rows) * cols);
  for (std::uint64_t first = 0; first < rows; first += stripe) {
    const std::uint64_t count = std::min(stripe, rows - first);
    if (!ReadRows(dataset.get(), first, count, cols, H5T_NATIVE_DOUBLE, values.data())) {
      Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, kData);
    }
    std::uint16_t* codes = fields->codes.get() + first * cols;
    for (std::uint64_t i = 0; i < count * cols; ++i) codes[i] = CodeOf(values[i], fields->scaling);
  }
}

// Reads everything the conversion needs; the caller holds the HDF5 lock.
void ReadFields(std::string_view bytes, OdimFields* fields) {
  Hdf5Id file = OpenHdf5Image(bytes);
  if (!file.valid()) Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, "kein lesbares HDF5");
  const hid_t f = file.get();
  Recognise(f, kWhat, "object", kObject);
  Recognise(f, kDatasetWhat, "prodname", kProdname);
  Recognise(f, kDataWhat, "quantity", kQuantity);

  std::string enddate, endtime;
  for (auto [name, value] : {std::pair{"enddate", &enddate}, std::pair{"endtime", &endtime}}) {
    const Hdf5Found found = ReadTextAttribute(f, kDatasetWhat, name, value);
    if (found == Hdf5Found::kWrongForm) {
      Refuse(OdimOutcome::Kind::kDamaged, kOdimBadTime, Where(kDatasetWhat, name));
    }
    Need(found, kDatasetWhat, name);
  }
  fields->stamp = OdimStamp(enddate, endtime);
  if (fields->stamp.empty()) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimBadTime,
           Where(kDatasetWhat, "enddate") + ", endtime: " + Quoted(enddate) + " " + Quoted(endtime));
  }
  fields->sw_version = HeaderText(f, kHow, "sw_version");
  fields->nodes = HeaderText(f, kHow, "nodes");

  GridDescription& grid = fields->grid;
  grid.projdef = NeedText(f, kWhere, "projdef");
  if (grid.projdef.empty()) {
    Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, Where(kWhere, "projdef") + ": leer");
  }
  grid.ul_lon = Degrees(f, "UL_lon", 360);
  grid.ul_lat = Degrees(f, "UL_lat", 90);
  grid.xscale = CellSize(f, "xscale");
  grid.yscale = CellSize(f, "yscale");
  grid.xsize = GridSide(f, "xsize");
  grid.ysize = GridSide(f, "ysize");

  // nodata and undetect may be any number: one that is no number matches no cell.
  fields->scaling.gain = Finite(f, kDataWhat, "gain");
  fields->scaling.offset = Finite(f, kDataWhat, "offset");
  fields->scaling.nodata = NeedNumber(f, kDataWhat, "nodata");
  fields->scaling.undetect = NeedNumber(f, kDataWhat, "undetect");

  ReadCells(f, bytes.size(), fields);
}

// Inflates the zlib stream `deflated` into exactly `count` words at `codes`.
bool Inflate(const std::vector<std::uint8_t>& deflated, std::uint16_t* codes, std::size_t count) {
  constexpr std::size_t kMaxIsal = UINT32_MAX;  // ISA-L counts in 32 bits
  if (deflated.size() > kMaxIsal || count * sizeof(std::uint16_t) > kMaxIsal) return false;
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_ZLIB;  // the zlib wrapper, its checksum verified
  state.next_in = const_cast<std::uint8_t*>(deflated.data());
  state.avail_in = static_cast<std::uint32_t>(deflated.size());
  state.next_out = reinterpret_cast<std::uint8_t*>(codes);
  state.avail_out = static_cast<std::uint32_t>(count * sizeof(std::uint16_t));
  return isal_inflate(&state) == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH &&
         state.avail_out == 0;
}

// The table of 16-bit raw values for `scaling`, kept for the next file of
// this thread: the files of a run share their scaling.
const WordTable& RawTableOf(const Scaling& scaling) {
  thread_local Scaling last;
  thread_local WordTable table;
  // Compared bit for bit, so that a NaN nodata matches itself.
  if (table.empty() || std::memcmp(&last, &scaling, sizeof scaling) != 0) {
    BuildRawTable(scaling, &table);
    last = scaling;
  }
  return table;
}

}  // namespace

struct OdimConverter::State {
  // The cell table of one grid description, computed by the first thread
  // that needs it while the others wait for it.
  struct Grid {
    std::once_flag computed;
    std::vector<std::int32_t> table;
    std::string error;  // when PROJ refused the grid
  };
  std::shared_ptr<const Grid> GridOf(const GridDescription& description);

  std::mutex grids_lock;
  std::map<GridDescription, std::shared_ptr<Grid>> grids;
  std::deque<GridDescription> grids_in_order;  // the oldest first, for eviction
  std::atomic<int> tables{0};
};

std::shared_ptr<const OdimConverter::State::Grid> OdimConverter::State::GridOf(
    const GridDescription& description) {
  std::shared_ptr<Grid> grid;
  {
    std::lock_guard lock(grids_lock);
    auto [at, inserted] = grids.try_emplace(description);
    if (inserted) {
      at->second = std::make_shared<Grid>();
      grids_in_order.push_back(description);
    }
    grid = at->second;
    if (grids_in_order.size() > kMaxGridTables) {
      grids.erase(grids_in_order.front());
      grids_in_order.pop_front();
    }
  }
  std::call_once(grid->computed, [&] {
    CellPositions positions;
    if (LocateCellCentres(description, &positions, &grid->error)) {
      grid->table = CellTable(description, positions);
      ++tables;
    }
  });
  return grid;
}

OdimConverter::OdimConverter() : state_(std::make_unique<State>()) {}
OdimConverter::~OdimConverter() = default;

OdimOutcome OdimConverter::Convert(std::string_view file_bytes) {
  OdimFields fields;
  try {
    {
      std::lock_guard lock(Hdf5Lock());
      ReadFields(file_bytes, &fields);
    }
    const std::shared_ptr<const State::Grid> grid = state_->GridOf(fields.grid);
    if (!grid->error.empty()) Refuse(OdimOutcome::Kind::kDamaged, kOdimIncomplete, grid->error);
    if (!fields.deflated.empty()) {
      fields.codes = std::make_unique_for_overwrite<std::uint16_t[]>(fields.Cells());
      fields.codes_are_raw = true;
      if (!Inflate(fields.deflated, fields.codes.get(), fields.Cells())) {
        Refuse(OdimOutcome::Kind::kDamaged, kOdimUnreadable, std::string(kData) + ": nicht zu entpacken");
      }
    }
    OdimOutcome outcome;
    outcome.kind = OdimOutcome::Kind::kConverted;
    outcome.stamp = fields.stamp;
    outcome.product = RwHeader(fields.stamp, fields.sw_version, fields.nodes);
    const std::size_t header_size = outcome.product.size();
    outcome.product.resize(header_size + kCellBytes);
    outcome.clipped = GatherCells(fields.codes.get(), grid->table.data(),
                                  fields.codes_are_raw ? RawTableOf(fields.scaling) : CodeTable(),
                                  reinterpret_cast<std::uint8_t*>(outcome.product.data() + header_size));
    return outcome;
  } catch (Refusal& refusal) {
    return std::move(refusal.outcome);
  }
}

int OdimConverter::GridTables() const { return state_->tables.load(); }

}  // namespace pluv
