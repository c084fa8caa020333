#include "pluvimport/hdf5/odim.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "odim_gen.h"

// HDF5 1.10 loses a block of its own free lists when it decodes some damaged
// object headers (DamagedBytesNeverCrash meets one). Its frames carry no
// frame pointers, so the leak's stack ends in the library and can only be
// named by it. Ids left open are no leak (the library frees them when the
// process ends); the texts it allocates for the conversion are freed
// right after reading.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5_serial.so\n"; }

namespace pluv {
namespace {

constexpr int kGrid = 900;
constexpr std::size_t kCellBytes = 2 * kGrid * kGrid;
constexpr std::uint16_t kNoData = 0x29C4;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180;

// The positions of the 900 x 900 cells on the HDF5 grid, worked out with
// Snyder's formulas for the polar stereographic projection, without PROJ.
struct Position {
  double col, row;  // in HDF5 cells from the upper-left corner
};

// Longitude and latitude (radians) of point (x, y) km of the 900 x 900 grid's
// projection: the sphere of radius 6370.04 km, true scale at 60° N, 10° E.
void SphereInverse(double x, double y, double* lon, double* lat) {
  constexpr double kRadius = 6370.04;
  const double rho = std::hypot(x, y);
  *lat = kPi / 2 - 2 * std::atan(rho / (kRadius * (1 + std::sin(60 * kDegree))));
  *lon = 10 * kDegree + std::atan2(x, -y);
}

// (x, y) in metres of the generator's projdef: WGS84, true scale at 60° N,
// 10° E, and its false easting and northing.
void EllipsoidForward(double lon, double lat, double* x, double* y) {
  constexpr double a = 6378137, b = 6356752.3142451802;
  constexpr double kFalseEasting = 543196.83521776402, kFalseNorthing = 3622588.8619310018;
  const double e = std::sqrt(1 - b * b / (a * a));
  auto t = [e](double phi) {
    return std::tan(kPi / 4 - phi / 2) / std::pow((1 - e * std::sin(phi)) / (1 + e * std::sin(phi)), e / 2);
  };
  const double phi_c = 60 * kDegree;
  const double m_c = std::cos(phi_c) / std::sqrt(1 - e * e * std::sin(phi_c) * std::sin(phi_c));
  const double rho = a * m_c * t(lat) / t(phi_c);
  *x = kFalseEasting + rho * std::sin(lon - 10 * kDegree);
  *y = kFalseNorthing - rho * std::cos(lon - 10 * kDegree);
}

// Where the centre of cell (x, y) lies on the grid of `odim`.
Position CentreOn(const rwgen::OdimContent& odim, int x, int y) {
  double lon, lat, px, py, ulx, uly;
  SphereInverse(-523.4622 + x - 0.5, -4658.645 + y - 0.5, &lon, &lat);
  EllipsoidForward(lon, lat, &px, &py);
  EllipsoidForward(odim.UL_lon * kDegree, odim.UL_lat * kDegree, &ulx, &uly);
  return {(px - ulx) / odim.xscale, (uly - py) / odim.yscale};
}

// The cell word of (x, y) in a converted product.
std::uint16_t WordAt(const std::string& product, int x, int y) {
  const std::size_t at = product.size() - kCellBytes + 2 * ((y - 1) * kGrid + (x - 1));
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(product[at]) |
                                    static_cast<std::uint8_t>(product[at + 1]) << 8);
}

// Converts `bytes` and checks that the conversion left no HDF5 file (nor
// anything in one) open.
OdimOutcome ConvertBytes(OdimConverter& converter, const std::string& bytes) {
  OdimOutcome outcome = converter.Convert(bytes);
  EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
  return outcome;
}

// One converter for the tests, as in a run: each grid's table is computed once.
OdimOutcome Convert(const rwgen::OdimContent& odim) {
  static OdimConverter converter;
  return ConvertBytes(converter, rwgen::OdimFile(odim));
}

rwgen::OdimContent WithCells(rwgen::OdimContent odim, rwgen::OdimCellFunction cells) {
  odim.cells = std::move(cells);
  return odim;
}

// Every HDF5 cell tells its column (first product) or its row (second):
// with gain 0.1 a raw value r becomes the cell word r.
TEST(OdimConversion, EachCellTakesTheHdf5CellHoldingItsCentre) {
  rwgen::OdimContent real;
  // A coarser grid whose north-west leaves part of the 900 x 900 grid outside.
  rwgen::OdimContent coarse;
  coarse.xsize = 400;
  coarse.ysize = 450;
  coarse.xscale = 2000;
  coarse.yscale = 2500;
  coarse.UL_lon = 6.5;
  coarse.UL_lat = 53.0;
  // The cell that holds 9° E 51° N.
  double px, py;
  {
    const double rho = 6370.04 * (1 + std::sin(60 * kDegree)) * std::tan(kPi / 4 - 51 * kDegree / 2);
    px = rho * std::sin(-1 * kDegree) + 523.4622;
    py = -rho * std::cos(-1 * kDegree) + 4658.645;
  }
  const int x9 = static_cast<int>(px) + 1, y51 = static_cast<int>(py) + 1;
  const std::pair<int, int> cells[] = {{1, 1}, {900, 1}, {1, 900}, {900, 900}, {450, 450}, {x9, y51}};
  int outside = 0;
  for (const rwgen::OdimContent& odim : {real, coarse}) {
    SCOPED_TRACE(odim.xsize);
    const auto cols =
        Convert(WithCells(odim, [](int col, int) { return static_cast<std::uint16_t>(col + 1); }));
    const auto rows =
        Convert(WithCells(odim, [](int, int row) { return static_cast<std::uint16_t>(row + 1); }));
    ASSERT_EQ(cols.kind, OdimOutcome::Kind::kConverted) << cols.detail;
    ASSERT_EQ(rows.kind, OdimOutcome::Kind::kConverted) << rows.detail;
    for (auto [x, y] : cells) {
      SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
      const Position at = CentreOn(odim, x, y);
      // The case must not hinge on rounding at a cell edge.
      ASSERT_GT(std::fabs(at.col - std::round(at.col)), 1e-6);
      ASSERT_GT(std::fabs(at.row - std::round(at.row)), 1e-6);
      if (at.col < 0 || at.col >= odim.xsize || at.row < 0 || at.row >= odim.ysize) {
        ++outside;
        EXPECT_EQ(WordAt(cols.product, x, y), kNoData);
        EXPECT_EQ(WordAt(rows.product, x, y), kNoData);
      } else {
        EXPECT_EQ(WordAt(cols.product, x, y), std::floor(at.col) + 1);
        EXPECT_EQ(WordAt(rows.product, x, y), std::floor(at.row) + 1);
      }
    }
  }
  EXPECT_GT(outside, 0);  // the coarse grid's case of cells outside was met
}

// The raw values in bands of columns, the scaling taken from the file.
TEST(OdimConversion, ValuesFollowTheFilesScaling) {
  rwgen::OdimContent odim;
  odim.gain = 0.5;
  odim.offset = 1.0;
  odim.nodata = 1000;
  odim.undetect = 7;
  odim.cells = [](int col, int) -> std::uint16_t {
    return col < 300 ? 1000 : col < 500 ? 7 : col < 700 ? 3 : col < 900 ? 817 : 9000;
  };
  const OdimOutcome banded = Convert(odim);
  const OdimOutcome columns =
      Convert(WithCells(rwgen::OdimContent{}, [](int col, int) { return static_cast<std::uint16_t>(col + 1); }));
  ASSERT_EQ(banded.kind, OdimOutcome::Kind::kConverted) << banded.detail;
  std::size_t clipped = 0;
  for (int y = 1; y <= kGrid; ++y) {
    for (int x = 1; x <= kGrid; ++x) {
      const std::uint16_t from = WordAt(columns.product, x, y);
      const int col = from - 1;
      // (1 + 0.5 * 3) mm is 25 tenths, (1 + 0.5 * 817) mm 4095 tenths: the
      // largest value that is not cut.
      const std::uint16_t expected = from == kNoData ? kNoData
                                     : col < 300     ? kNoData
                                     : col < 500     ? 0
                                     : col < 700     ? 25
                                                     : 4095;
      clipped += col >= 900 && from != kNoData;
      ASSERT_EQ(WordAt(banded.product, x, y), expected) << x << ", " << y;
    }
  }
  EXPECT_GT(clipped, 0u);
  EXPECT_EQ(banded.clipped, clipped);
}

// Files stored otherwise than the real ones take the general path to the
// same product.
TEST(OdimConversion, OtherStorageGivesTheSameProduct) {
  rwgen::OdimContent odim;
  odim.cells = [](int col, int row) -> std::uint16_t {
    return (col + row) % 97 == 0 ? 65535 : static_cast<std::uint16_t>((col * 7 + row * 13) % 5000);
  };
  const OdimOutcome real = Convert(odim);
  ASSERT_EQ(real.kind, OdimOutcome::Kind::kConverted) << real.detail;
  EXPECT_GT(real.clipped, 0u);
  for (auto storage : {rwgen::OdimContent::Storage::kContiguous, rwgen::OdimContent::Storage::kFloatTiles}) {
    odim.storage = storage;
    const OdimOutcome other = Convert(odim);
    ASSERT_EQ(other.kind, OdimOutcome::Kind::kConverted) << other.detail;
    EXPECT_TRUE(other.product == real.product) << static_cast<int>(storage);
    EXPECT_EQ(other.clipped, real.clipped);
  }
}

TEST(OdimConversion, HeaderStampAndSizeOfTheRealLayout) {
  const OdimOutcome outcome = Convert(rwgen::OdimContent{});
  ASSERT_EQ(outcome.kind, OdimOutcome::Kind::kConverted) << outcome.detail;
  EXPECT_EQ(outcome.stamp, "2509220540");
  const std::string header =
      "RW220540100000925BY1620142VS 3SW   2.42.0PR E-01INT  60GP 900x 900MS 70"
      "<asb,boo,ros,hnr,umd,pro,ess,fld,drs,neu,nhb,oft,eis,tur,isn,fbg,mem> \x03";
  EXPECT_EQ(outcome.product.substr(0, header.size()), header);
  EXPECT_EQ(outcome.product.size(), header.size() + kCellBytes);
  EXPECT_EQ(outcome.clipped, 0u);
  EXPECT_EQ(WordAt(outcome.product, 450, 450), 0);  // every cell undetect
}

// What a file must hold, and what it becomes without it.
TEST(OdimConversion, RecognitionAndDamage) {
  struct Case {
    const char* name;
    rwgen::OdimContent odim;
    OdimOutcome::Kind kind;
    std::string_view reason;
    const char* detail;  // a part of the detail
  };
  auto with = [](auto change) {
    rwgen::OdimContent odim;
    change(odim);
    return odim;
  };
  using K = OdimOutcome::Kind;
  const Case cases[] = {
      {"object", with([](auto& s) { s.object = "PVOL"; }), K::kNotRw, "", "/what/object"},
      {"prodname", with([](auto& s) { s.prodname = "RY"; }), K::kNotRw, "", "prodname"},
      {"quantity", with([](auto& s) { s.quantity = "DBZH"; }), K::kNotRw, "", "quantity"},
      {"no quantity", with([](auto& s) { s.omitted = {"/dataset1/data1/what/quantity"}; }), K::kNotRw, "",
       "quantity"},
      {"no projdef", with([](auto& s) { s.with_projdef = false; }), K::kDamaged, kOdimIncomplete, "projdef"},
      {"no gain", with([](auto& s) { s.omitted = {"/dataset1/data1/what/gain"}; }), K::kDamaged,
       kOdimIncomplete, "gain"},
      {"no UL_lat", with([](auto& s) { s.omitted = {"/where/UL_lat"}; }), K::kDamaged, kOdimIncomplete,
       "UL_lat"},
      {"xsize 0", with([](auto& s) {
         s.xsize = 0;
         s.data_xsize = 1100;
       }),
       K::kDamaged, kOdimIncomplete, "xsize"},
      {"ysize too large", with([](auto& s) {
         s.ysize = 20000;
         s.data_ysize = 1200;
       }),
       K::kDamaged, kOdimIncomplete, "ysize"},
      {"dims differ", with([](auto& s) { s.data_xsize = 1000; }), K::kDamaged, kOdimIncomplete, "data"},
      {"projdef PROJ rejects", with([](auto& s) { s.projdef = "+proj=nonsense +R=1"; }), K::kDamaged,
       kOdimIncomplete, "projdef"},
      {"projdef to degrees", with([](auto& s) { s.projdef = "+proj=longlat +ellps=WGS84"; }), K::kDamaged,
       kOdimIncomplete, "projdef"},
      {"endtime", with([](auto& s) { s.endtime = "256000"; }), K::kDamaged, kOdimBadTime, "endtime"},
      {"enddate", with([](auto& s) { s.enddate = "19991231"; }), K::kDamaged, kOdimBadTime, "enddate"},
      {"no endtime", with([](auto& s) { s.omitted = {"/dataset1/what/endtime"}; }), K::kDamaged,
       kOdimIncomplete, "endtime"},
  };
  for (const Case& c : cases) {
    const OdimOutcome outcome = Convert(c.odim);
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    EXPECT_EQ(outcome.reason, c.reason) << c.name;
    EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << c.name << ": " << outcome.detail;
    EXPECT_TRUE(outcome.product.empty()) << c.name;
  }
}

TEST(OdimConversion, UnreadableFilesAreDamaged) {
  const std::string file = rwgen::OdimFile(rwgen::OdimContent{});
  std::string noise = file.substr(0, 8);
  for (std::uint32_t i = 0, h = 1; i < 4000; ++i) {
    noise.push_back(static_cast<char>((h = h * 1664525 + 1013904223) >> 24));
  }
  for (const std::string& bytes : {file.substr(0, file.size() / 2), file.substr(0, file.size() - 1), noise,
                                   file.substr(0, 8), std::string()}) {
    OdimConverter converter;
    const OdimOutcome outcome = ConvertBytes(converter, bytes);
    EXPECT_EQ(outcome.kind, OdimOutcome::Kind::kDamaged) << bytes.size();
    EXPECT_EQ(outcome.reason, kOdimUnreadable) << bytes.size();
  }
}

TEST(OdimConversion, OneGridTablePerGridDescription) {
  rwgen::OdimContent first, second;
  first.endtime = "064000";
  second.endtime = "074000";
  rwgen::OdimContent other_grid;
  other_grid.xsize = 1000;
  const std::string same[] = {rwgen::OdimFile(rwgen::OdimContent{}), rwgen::OdimFile(first),
                              rwgen::OdimFile(second)};
  OdimConverter converter;
  // Two threads at once: the table is still computed only once.
  std::vector<OdimOutcome> outcomes(6);
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) outcomes[i] = converter.Convert(same[i]);
  });
  for (int i = 0; i < 3; ++i) outcomes[3 + i] = converter.Convert(same[i]);
  worker.join();
  EXPECT_EQ(converter.GridTables(), 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(outcomes[i].kind, OdimOutcome::Kind::kConverted) << outcomes[i].detail;
    EXPECT_TRUE(outcomes[i].product == outcomes[3 + i].product);
  }
  EXPECT_EQ(converter.Convert(rwgen::OdimFile(other_grid)).kind, OdimOutcome::Kind::kConverted);
  EXPECT_EQ(converter.GridTables(), 2);
}

// A file of the real layout with single bytes changed, spread over the
// structures at its start and over the data chunk: whatever each gives,
// the conversion must come back.
TEST(OdimConversion, DamagedBytesNeverCrash) {
  rwgen::OdimContent odim;
  odim.cells = rwgen::OdimRainField(7);
  const std::string file = rwgen::OdimFile(odim);
  OdimConverter converter;
  constexpr int kPositions = 48;
  constexpr std::size_t kStructures = 6000;  // the superblock, object headers and B-tree before the chunk
  int converted = 0;
  for (int i = 0; i < kPositions; ++i) {
    const std::size_t at = i % 4 != 3 ? (i * 7919u) % kStructures : (i * 104729u) % file.size();
    std::string damaged = file;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (i % 8)));
    converted += ConvertBytes(converter, damaged).kind == OdimOutcome::Kind::kConverted;
  }
  EXPECT_LT(converted, kPositions);
}

}  // namespace
}  // namespace pluv
