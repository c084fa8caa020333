// The products' plane written out for the tests, independently of PROJ: the
// polar stereographic projection of a sphere of 6370.04 km, true to scale at
// 60° N, central meridian 10° E, in its closed form both ways, and the grid
// in it; and shapes on the grid as GeoJSON.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace pluv::model {

constexpr double kRadius = 6370.04;  // km
constexpr double kCentralMeridian = 10;
constexpr double kTrueScale = 60;
constexpr double kWest = -523.4622, kSouth = -4658.645;  // the grid's corner, km
constexpr double kDegree = std::numbers::pi / 180;

struct Place {
  double x, y;  // in cells from the grid's south-western corner
};
struct Position {
  double lon, lat;
};

// The radius of a latitude's circle in the plane, km.
inline double Rho(double lat) {
  return kRadius * (1 + std::sin(kTrueScale * kDegree)) * std::cos(lat * kDegree) / (1 + std::sin(lat * kDegree));
}

inline Place ToGrid(Position p) {
  const double rho = Rho(p.lat), angle = (p.lon - kCentralMeridian) * kDegree;
  return {rho * std::sin(angle) - kWest, -rho * std::cos(angle) - kSouth};
}

inline Position ToLonLat(Place g) {
  const double x = g.x + kWest, y = g.y + kSouth;
  const double rho = std::hypot(x, y);
  const double k = kRadius * (1 + std::sin(kTrueScale * kDegree));
  // rho = k tan(45° - lat / 2)
  const double lat = 90 - 2 * std::atan(rho / k) / kDegree;
  return {kCentralMeridian + std::atan2(x, -y) / kDegree, lat};
}

// A position as GeoJSON writes it, to a hundred-millionth of a millimetre.
inline std::string Json(Position p) {
  char text[96];
  std::snprintf(text, sizeof text, "[%.13f,%.13f]", p.lon, p.lat);
  return text;
}

// A ring through places of the grid (closed here), as GeoJSON positions.
inline std::string JsonRing(const std::vector<Place>& places) {
  std::string text = "[";
  for (const Place& p : places) text += Json(ToLonLat(p)) + ",";
  return text + Json(ToLonLat(places.front())) + "]";
}

// The rectangle of columns [x0, x1] and rows [y0, y1] of the grid,
// counter-clockwise.
inline std::vector<Place> Rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A GeoJSON feature named `name` (a JSON text, quoted or not) with the
// geometry `geometry`.
inline std::string Feature(const std::string& name_json, const std::string& geometry) {
  return R"({"type":"Feature","properties":{"name":)" + name_json + R"(},"geometry":)" + geometry + "}";
}

inline std::string PolygonJson(const std::vector<std::vector<Place>>& rings) {
  std::string text = R"({"type":"Polygon","coordinates":[)";
  for (std::size_t i = 0; i < rings.size(); ++i) text += (i ? "," : "") + JsonRing(rings[i]);
  return text + "]}";
}

inline std::string Collection(const std::vector<std::string>& features) {
  std::string text = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) text += (i ? ",\n" : "\n") + features[i];
  return text + "\n]}\n";
}

}  // namespace pluv::model
