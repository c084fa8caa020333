// The areas of a GeoJSON file (RFC 7946): a FeatureCollection of Polygon
// and MultiPolygon features in longitude and latitude, holes included.
// Each feature is handed on when the parser has read it and then dropped,
// so that a large file takes the memory of its largest feature; a feature
// of more than kMaxFeatureValues numbers and texts, or nested deeper than
// kMaxJsonDepth, is refused before it takes more.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "pluvreihe/plane.h"

namespace pluv {

// A polygon in longitude and latitude: its outer ring, then its holes, each
// closed (its last position is its first) and of four positions or more.
using LonLatPolygon = std::vector<std::vector<LonLat>>;

struct Feature {
  std::string name;  // the value of the property named, else the feature's number
  std::vector<LonLatPolygon> polygons;
};

// How a feature is named in a report: `Gebiet 3 "Nidda"`, or `Gebiet 3`
// when its name is its number.
std::string AreaLabel(std::size_t number, const std::string& name);

// More than the rings of any area take (twice the densified points an area
// may have), with room for its properties.
constexpr std::size_t kMaxFeatureValues = 10'000'000;
// Deeper than any GeoJSON is nested, properties included.
constexpr int kMaxJsonDepth = 64;

// Hands the features of the FeatureCollection `file` to `take` in its
// order, each as soon as it is read, with its number from 1; each named by
// its property `name_property` (a text, or a number as JSON writes it), else
// by its number. Fails with EInputError when the file is no
// FeatureCollection, holds no feature, or a feature has no Polygon or
// MultiPolygon, a ring that does not close, or positions that are no
// longitude and latitude (the report names the feature), or is too large.
void ReadFeatures(Platform& platform, const std::string& file, const std::string& name_property,
                  const std::function<void(Feature&&, std::size_t number)>& take);

// All the features of `file` at once, as ReadFeatures() above takes them.
std::vector<Feature> ReadFeatures(Platform& platform, const std::string& file, const std::string& name_property);

}  // namespace pluv
