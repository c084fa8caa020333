// rwgen's ODIM_H5 products: RW in the HDF5 form that the weather service has
// published since late 2025, in the layout of the real files (one chunk,
// deflate level 4, the real grid description), and their damaged forms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rwgen {

// The raw value of HDF5 cell (col, row), both from 0; row 0 is the northern row.
using OdimCellFunction = std::function<std::uint16_t(int col, int row)>;

struct OdimContent {
  // The end of the summed hour, /dataset1/what enddate (YYYYMMDD) and
  // endtime (HHMMSS); the start is one hour earlier.
  std::string enddate = "20250922";
  std::string endtime = "054000";
  // The data and its scaling, /dataset1/data1/what.
  OdimCellFunction cells;  // empty: every cell is `undetect`
  double gain = 0.1, offset = 0.0, nodata = 65535.0, undetect = 0.0;
  // The grid description, /where, as the real files give it.
  int xsize = 1100, ysize = 1200;
  double xscale = 1000.0, yscale = 1000.0;
  std::string projdef =
      "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=10 +a=6378137 +b=6356752.3142451802 +no_defs "
      "+x_0=543196.83521776402 +y_0=3622588.8619310018 +units=m";
  double UL_lon = 1.46330151, UL_lat = 55.86208711;
  // The other corners; the converter does not read them.
  double LL_lon = 3.566994635, LL_lat = 45.69642538;
  double LR_lon = 16.58086935, LR_lat = 45.68460578;
  double UR_lon = 18.73161645, UR_lat = 55.84543856;
  bool with_projdef = true;  // false: the damaged form without projdef
  // What makes it an RW composite: /what/object, /dataset1/what/prodname,
  // /dataset1/data1/what/quantity.
  std::string object = "COMP", prodname = "RW", quantity = "ACRR";
  // /how nodes and sw_version.
  std::string nodes =
      "'deasb','deboo','deros','dehnr','deumd','depro','deess','defld','dedrs','deneu','denhb',"
      "'deoft','deeis','detur','deisn','defbg','demem'";
  std::string sw_version = "2.42.0";

  // Forms of other producers and damaged forms.
  // Attributes left out, named by their path, e.g. "/dataset1/data1/what/gain".
  std::vector<std::string> omitted;
  // The dataset's dimensions when they differ from ysize x xsize (0: the same).
  int data_xsize = 0, data_ysize = 0;
  // How the cells are stored: as the real files store them, contiguous
  // 16-bit words without compression, or 32-bit floats in deflated tiles of
  // 256 x 256 with the shuffle filter.
  enum class Storage { kOneChunk, kContiguous, kFloatTiles };
  Storage storage = Storage::kOneChunk;
  // Bytes of a further dataset, /padding, stored as they are (zeros in
  // chunks of 1 MiB): a valid file of any size that packs very small.
  std::size_t padding = 0;
};

// The bytes of the HDF5 file of `odim`.
std::string OdimFile(const OdimContent& odim);

// An hour of rain on the HDF5 grid for the demo and the benchmark: raw
// values with gain 0.1, nodata outside the radar coverage.
OdimCellFunction OdimRainField(int hour);

}  // namespace rwgen
