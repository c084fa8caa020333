// The projection file beside every raster: the coordinate reference system
// of the RADOLAN grid as ESRI well-known text, so that a GIS lays the
// rasters over its maps without being told where they are.
#pragma once

#include <string>
#include <string_view>

#include "output_file.h"
#include "platform.h"

namespace pluv {

// The RADOLAN polar stereographic grid: north pole, true scale at 60° N,
// central meridian 10° E, a sphere of radius 6,370,040 m, no false easting
// or northing, and the kilometre as unit, the unit of the rasters' corner
// and cell size.
constexpr std::string_view kRadolanProjection =
    "PROJCS[\"RADOLAN_Polar_Stereographic\","
    "GEOGCS[\"GCS_RADOLAN_Sphere\","
    "DATUM[\"D_RADOLAN_Sphere\",SPHEROID[\"RADOLAN_Sphere\",6370040.0,0.0]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    "PROJECTION[\"Stereographic_North_Pole\"],"
    "PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
    "PARAMETER[\"Central_Meridian\",10.0],PARAMETER[\"Standard_Parallel_1\",60.0],"
    "UNIT[\"Kilometer\",1000.0]]";

// The same plane as a PROJ string, in kilometres: a projection from
// longitude and latitude on that sphere, which PROJ makes without its
// database.
constexpr std::string_view kRadolanProjString =
    "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=10 +R=6370040 +x_0=0 +y_0=0 +units=km +no_defs";

// The 900 x 900 grid in that plane: its south-western corner in km (the
// rasters' XLLCORNER and YLLCORNER) and its cells of 1 km.
constexpr double kGridWestKm = -523.4622;
constexpr double kGridSouthKm = -4658.645;
constexpr double kGridCellKm = 1.0;

// The projection file's name for the raster `raster_name`: ".prj" in
// place of its ".asc".
std::string ProjectionFileName(const std::string& raster_name);

// Creates the projection file of the raster `raster_name`, replacing one of
// that name as `writing` says, with kRadolanProjection as its one line;
// fails as a raster does.
void WriteProjectionFile(Platform& platform, const std::string& raster_name, Writing writing = Writing::kInPlace);

}  // namespace pluv
