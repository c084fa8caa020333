/*
 * Reads a GeoJSON FeatureCollection with the nlohmann parser callback and hands each feature on as
 * soon as its object closes, then tells the parser to drop it. TakeFeature checks one feature and
 * builds its polygons through PolygonsOf, PolygonOf, RingOf and Position, each of which throws
 * FeatureFlaw. Only TakeFeature turns a flaw into an EInputError that carries the area label. The
 * callback shares the counters features and values and the key member with ReadFeatures, which
 * checks what is left of the collection once parsing ends.
 */
#include "pluvreihe/geojson.h"

#include <cmath>
#include <istream>
#include <nlohmann/json.hpp>

#include "common/failure.h"
#include "common/printable_name.h"
#include "pluvreihe/input_file.h"

namespace pluv {

namespace {

using nlohmann::json;

// A ring needs three corners and its first position again at its end.
constexpr std::size_t kMinRingPositions = 4;

// What a feature holds that makes it no area; thrown within this file and
// turned into the report with the feature's name.
struct FeatureFlaw {
  // The German tail of the report, placed after the label, e.g. "hat keine Geometrie" in `Gebiet 2
  // "Ohm" hat keine Geometrie`.
  std::string what;
};

// Only the first two numbers are read, so a third coordinate such as an elevation is accepted and
// dropped.
LonLat Position(const json& position) {
  if (!position.is_array() || position.size() < 2 || !position[0].is_number() || !position[1].is_number()) {
    throw FeatureFlaw{"hat eine Position, die keine Länge und Breite ist"};
  }
  const LonLat p{position[0].get<double>(), position[1].get<double>()};
  // The negated conjunction refuses a position as soon as either comparison is false, NaN
  // included.
  if (!(std::fabs(p.lon) <= 180 && std::fabs(p.lat) <= 90)) {
    throw FeatureFlaw{"hat eine Position außerhalb von ±180° Länge und ±90° Breite"};
  }
  return p;
}

// Positions are checked first, so a bad position in a short ring is the one reported; then the
// count, then the closure.
std::vector<LonLat> RingOf(const json& positions) {
  if (!positions.is_array()) throw FeatureFlaw{"hat einen Ring, der keine Liste von Positionen ist"};
  std::vector<LonLat> ring;
  ring.reserve(positions.size());
  for (const json& position : positions) ring.push_back(Position(position));
  // E.g. [8,50],[8.1,50],[8,50] closes but has three positions, so it fails here.
  if (ring.size() < kMinRingPositions) throw FeatureFlaw{"hat einen Ring aus weniger als 4 Positionen"};
  if (ring.front() != ring.back()) throw FeatureFlaw{"hat einen Ring, der nicht schließt"};
  return ring;
}

// The first ring is stored first and the others follow in file order, as the outer ring and its
// holes.
LonLatPolygon PolygonOf(const json& rings) {
  if (!rings.is_array() || rings.empty()) throw FeatureFlaw{"hat ein Polygon ohne Ring"};
  LonLatPolygon polygon;
  for (const json& ring : rings) polygon.push_back(RingOf(ring));
  return polygon;
}

std::vector<LonLatPolygon> PolygonsOf(const json& geometry) {
  // TakeFeature passes a null json for a missing "geometry", so a feature without one is reported
  // here too.
  if (geometry.is_null()) throw FeatureFlaw{"hat keine Geometrie"};
  const json* type = geometry.is_object() ? &geometry["type"] : nullptr;
  const json* coordinates = type != nullptr && geometry.contains("coordinates") ? &geometry["coordinates"] : nullptr;
  if (type == nullptr || !type->is_string()) throw FeatureFlaw{"hat eine Geometrie ohne Typ"};
  if (*type != "Polygon" && *type != "MultiPolygon") {
    // The type text goes through PrintableName before it is put in the report, e.g. "Point".
    throw FeatureFlaw{"ist kein Polygon, sondern " + PrintableName(type->get<std::string>())};
  }
  if (coordinates == nullptr || !coordinates->is_array()) throw FeatureFlaw{"hat keine Koordinaten"};
  // A Polygon yields one polygon; a MultiPolygon yields one per element and fails when it has
  // none.
  if (*type == "Polygon") return {PolygonOf(*coordinates)};
  std::vector<LonLatPolygon> polygons;
  for (const json& polygon : *coordinates) polygons.push_back(PolygonOf(polygon));
  if (polygons.empty()) throw FeatureFlaw{"hat ein MultiPolygon ohne Polygon"};
  return polygons;
}

// The column's name: the property, else the number.
std::string NameOf(const json& feature, std::size_t number, const std::string& name_property) {
  // Properties that are missing or not an object, e.g. null, fall back to the number.
  const auto properties = feature.find("properties");
  if (properties != feature.end() && properties->is_object()) {
    const auto value = properties->find(name_property);
    if (value != properties->end()) {
      if (value->is_string()) return value->get<std::string>();
      // dump() writes the number as JSON does, so 17 gives "17" and 2.5 gives "2.5"; booleans and
      // null fall through to the number.
      if (value->is_number()) return value->dump();
    }
  }
  return std::to_string(number);
}

Feature TakeFeature(json& feature, std::size_t number, const std::string& name_property,
                    const std::string& shown_file) {
  Feature taken;
  // The name is taken before the checks, so the report of a flawed feature can still name it.
  taken.name = feature.is_object() ? NameOf(feature, number, name_property) : std::to_string(number);
  try {
    if (!feature.is_object() || !feature.contains("type") || feature["type"] != "Feature") {
      throw FeatureFlaw{"ist kein Feature"};
    }
    taken.polygons = PolygonsOf(feature.contains("geometry") ? feature["geometry"] : json());
  } catch (const FeatureFlaw& flaw) {
    throw EInputError(shown_file, AreaLabel(number, taken.name) + " " + flaw.what);
  }
  return taken;
}

}  // namespace

// E.g. number 3 with name "Nidda" gives `Gebiet 3 "Nidda"`; name "3" gives `Gebiet 3`, whether
// that name came from the number or from a property.
std::string AreaLabel(std::size_t number, const std::string& name) {
  const std::string label = "Gebiet " + std::to_string(number);
  return name == std::to_string(number) ? label : label + " \"" + PrintableName(name) + "\"";
}

void ReadFeatures(Platform& platform, const std::string& file, const std::string& name_property,
                  const std::function<void(Feature&&, std::size_t number)>& take) {
  InputFile input(platform, file);
  const std::string& shown = input.shown_name();
  InputFileBuffer buffer(input);
  std::istream stream(&buffer);
  std::size_t features = 0;
  std::size_t values = 0;  // of the feature being read
  // Set at each key of the top object, so the later branches act only inside the "features"
  // member.
  std::string member;      // the member of the collection being read
  const json::parser_callback_t taken = [&](int depth, json::parse_event_t event, json& parsed) {
    // This is checked for every event, so deep nesting fails at once, in the collection as well as
    // in a feature.
    if (depth > kMaxJsonDepth) {
      throw EInputError(shown, "tiefer verschachtelt als " + std::to_string(kMaxJsonDepth) + " Ebenen");
    }
    if (depth == 1 && event == json::parse_event_t::key) {
      member = parsed.get<std::string>();
    } else if (depth == 2 && member == "features" && event == json::parse_event_t::object_start) {
      values = 0;
    } else if (depth > 2 && member == "features" && event == json::parse_event_t::value &&
               ++values > kMaxFeatureValues) {
      // The name of this feature has not been read yet, so the label uses its number.
      const std::string number = std::to_string(features + 1);
      throw EInputError(shown, AreaLabel(features + 1, number) + " hat mehr als " +
                                   std::to_string(kMaxFeatureValues) + " Zahlen und Texte");
    } else if (depth == 2 && event == json::parse_event_t::object_end && member == "features") {
      ++features;
      // parsed holds the whole feature at its closing brace, and the take callback runs before the
      // parser goes on.
      take(TakeFeature(parsed, features, name_property, shown), features);
      return false;  // taken: the parser drops it
    }
    return true;
  };
  json collection;
  try {
    collection = json::parse(stream, taken);
  } catch (const json::parse_error& e) {
    // e.byte is the parser's byte position, e.g. 1 for an empty file.
    throw EInputError(shown, "kein JSON (Fehler bei Byte " + std::to_string(e.byte) + ")");
  } catch (const json::exception&) {
    // E.g. 1e999, which fits no number type.
    throw EInputError(shown, "kein JSON (eine Zahl außerhalb jeden Bereichs)");
  }
  if (!collection.is_object() || !collection.contains("type") || collection["type"] != "FeatureCollection" ||
      !collection.contains("features") || !collection["features"].is_array()) {
    throw EInputError(shown, "keine FeatureCollection");
  }
  // What the parser kept in the list is no feature object.
  if (!collection["features"].empty()) {
    throw EInputError(shown, AreaLabel(features + 1, std::to_string(features + 1)) + " ist kein Feature");
  }
  // Reached for an empty "features" list.
  if (features == 0) throw EInputError(shown, "enthält kein Gebiet");
}

std::vector<Feature> ReadFeatures(Platform& platform, const std::string& file, const std::string& name_property) {
  std::vector<Feature> features;
  // The numbers are dropped; the order of push_back keeps them implicit.
  ReadFeatures(platform, file, name_property,
               [&](Feature&& feature, std::size_t) { features.push_back(std::move(feature)); });
  return features;
}

}  // namespace pluv
