// Reading areas from GeoJSON: what a GIS writes, the names of the columns,
// and every way a file can fail to hold areas.
#include "pluvreihe/geojson.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "memory_platform.h"

namespace pluv {
namespace {

// The in-memory platform holds the text under a fixed name, so every message begins
// "gebiete.geojson: ".
std::vector<Feature> Read(const std::string& text, const std::string& name_property = "name") {
  MemoryPlatform platform;
  platform.AddFile("gebiete.geojson", text);
  return ReadFeatures(platform, "gebiete.geojson", name_property);
}

// A text that reads without error gives "no failure", which then mismatches the expected message.
std::string Failure(const std::string& text) {
  try {
    Read(text);
  } catch (const EInputError& e) {
    return e.message();
  }
  return "no failure";
}

// A closed ring of five positions, 0.1° on each side.
const std::string kSquare = R"({"type":"Polygon","coordinates":[[[8,50],[8.1,50],[8.1,50.1],[8,50.1],[8,50]]]})";

std::string FeatureWith(const std::string& properties, const std::string& geometry) {
  return R"({"type":"Feature","properties":)" + properties + R"(,"geometry":)" + geometry + "}";
}

std::string Collection(const std::string& features) {
  return R"({"type":"FeatureCollection","features":[)" + features + "]}";
}

// Checks that the first feature's MultiPolygon keeps its hole and drops the third coordinates, and
// that the second feature reads as a Polygon.
TEST(ReadFeatures, AsOgr2ogrWritesThem) {
  // ogr2ogr -f GeoJSON: a name, a crs member, properties of all kinds,
  // a MultiPolygon with a hole and a third coordinate.
  const std::string text = R"({
"type": "FeatureCollection",
"name": "gebiete",
"crs": { "type": "name", "properties": { "name": "urn:ogc:def:crs:OGC:1.3:CRS84" } },
"features": [
{ "type": "Feature", "properties": { "name": "Nidda, Oberlauf", "flaeche": 12.5 },
  "geometry": { "type": "MultiPolygon", "coordinates": [ [ [ [ 9.0, 50.5, 120.0 ], [ 9.2, 50.5, 121.0 ],
    [ 9.2, 50.7, 122.0 ], [ 9.0, 50.7, 123.0 ], [ 9.0, 50.5, 120.0 ] ],
    [ [ 9.05, 50.55 ], [ 9.05, 50.6 ], [ 9.1, 50.6 ], [ 9.05, 50.55 ] ] ],
    [ [ [ 9.5, 50.5 ], [ 9.6, 50.5 ], [ 9.6, 50.6 ], [ 9.5, 50.5 ] ] ] ] } },
{ "type": "Feature", "properties": { "name": "Gießen" }, "geometry": )" + kSquare + R"( }
]
})";
  const std::vector<Feature> features = Read(text);
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[0].name, "Nidda, Oberlauf");
  ASSERT_EQ(features[0].polygons.size(), 2u);
  // Two rings: the outer one and its hole.
  ASSERT_EQ(features[0].polygons[0].size(), 2u);
  // The third position of the outer ring, read without its elevation 122.
  EXPECT_EQ(features[0].polygons[0][0][2], (LonLat{9.2, 50.7}));
  EXPECT_EQ(features[0].polygons[0][1].size(), 4u);
  EXPECT_EQ(features[0].polygons[1][0].size(), 4u);
  EXPECT_EQ(features[1].name, "Gießen");
  EXPECT_EQ(features[1].polygons[0][0][1], (LonLat{8.1, 50}));
}

// The first feature is named by its text; the second lacks the property, the third has null
// properties and the fourth has a null name, so those three get their numbers.
TEST(ReadFeatures, NamesFromThePropertyElseTheNumber) {
  const std::string text = Collection(FeatureWith(R"({"name":"A","id":17})", kSquare) + "," +
                                      FeatureWith(R"({"id":2.5})", kSquare) + "," + FeatureWith("null", kSquare) +
                                      "," + FeatureWith(R"({"name":null,"id":true})", kSquare));
  std::vector<std::string> names;
  for (const Feature& f : Read(text)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "2", "3", "4"}));
  names.clear();
  for (const Feature& f : Read(text, "id")) names.push_back(f.name);
  // With "id", 17 and 2.5 are written as JSON numbers; the null properties give 3, and true is no
  // text or number, so it gives 4.
  EXPECT_EQ(names, (std::vector<std::string>{"17", "2.5", "3", "4"}));
}

TEST(ReadFeatures, FailuresNameTheFeature) {
  const std::string ok = FeatureWith(R"({"name":"ok"})", kSquare);
  struct Case {
    std::string text, message;
  };
  // The text stops after a comma, so the parser fails one byte past its end.
  const std::string cut = R"({"type":"FeatureCollection","features":[)" + ok + ",";
  // Each case pairs a text with the full message it must give, covering broken JSON, a wrong
  // top-level value, an empty list, and each check on a feature.
  const Case cases[] = {
      {"", "gebiete.geojson: kein JSON (Fehler bei Byte 1)"},
      {cut, "gebiete.geojson: kein JSON (Fehler bei Byte " + std::to_string(cut.size() + 1) + ")"},
      {"[" + ok + "]", "gebiete.geojson: keine FeatureCollection"},
      {ok, "gebiete.geojson: keine FeatureCollection"},
      {Collection(""), "gebiete.geojson: enthält kein Gebiet"},
      {Collection(ok + ",7"), "gebiete.geojson: Gebiet 2 ist kein Feature"},
      {Collection(ok + R"(,{"type":"Feature","properties":{"name":"Ohm"},"geometry":null})"),
       "gebiete.geojson: Gebiet 2 \"Ohm\" hat keine Geometrie"},
      {Collection(FeatureWith(R"({"name":"Pegel"})", R"({"type":"Point","coordinates":[8,50]})")),
       "gebiete.geojson: Gebiet 1 \"Pegel\" ist kein Polygon, sondern Point"},
      {Collection(FeatureWith("{}", R"({"type":"Polygon","coordinates":[[[8,50],[8.1,50],[8,50]]]})")),
       "gebiete.geojson: Gebiet 1 hat einen Ring aus weniger als 4 Positionen"},
      {Collection(FeatureWith("{}", R"({"type":"Polygon","coordinates":[[[8,50],[8.1,50],[8.1,50.1],[8,50.1]]]})")),
       "gebiete.geojson: Gebiet 1 hat einen Ring, der nicht schließt"},
      {Collection(FeatureWith("{}", R"({"type":"Polygon","coordinates":[[[8,50],[8.1,50],[8.1,95],[8,50.1],[8,50]]]})")),
       "gebiete.geojson: Gebiet 1 hat eine Position außerhalb von ±180° Länge und ±90° Breite"},
      {Collection(FeatureWith("{}", R"({"type":"Polygon","coordinates":[[[8,50],["8.1",50],[8.1,50.1],[8,50]]]})")),
       "gebiete.geojson: Gebiet 1 hat eine Position, die keine Länge und Breite ist"},
      {Collection(FeatureWith("{}", R"({"type":"Polygon","coordinates":[]})")),
       "gebiete.geojson: Gebiet 1 hat ein Polygon ohne Ring"},
      {Collection(FeatureWith(R"({"name":"a\nb\u001b[2J"})", R"({"type":"MultiPolygon","coordinates":[]})")),
       "gebiete.geojson: Gebiet 1 \"a\\x0Ab\\x1B[2J\" hat ein MultiPolygon ohne Polygon"},
      {Collection(FeatureWith("{}", R"({"type":"Polygon","coordinates":[[[8,50],[1e999,50],[8.1,50.1],[8,50]]]})")),
       "gebiete.geojson: kein JSON (eine Zahl außerhalb jeden Bereichs)"},
      // Nested without end, in the collection or in a feature's properties:
      // refused at once, not built up in memory.
      {std::string(1'000'000, '[') + std::string(1'000'000, ']'), "gebiete.geojson: tiefer verschachtelt als 64 Ebenen"},
      {Collection(FeatureWith(R"({"name":)" + std::string(100, '[') + std::string(100, ']') + "}", kSquare)),
       "gebiete.geojson: tiefer verschachtelt als 64 Ebenen"},
  };
  // Streaming each case text makes a failing case easy to identify.
  for (const Case& c : cases) EXPECT_EQ(Failure(c.text), c.message) << c.text;

  MemoryPlatform platform;
  platform.AddDirectory("ordner");
  // Both a missing file and a folder fail in InputFile with the same not-found message.
  for (const std::string name : {"fehlt.geojson", "ordner"}) {
    try {
      ReadFeatures(platform, name, "name");
      ADD_FAILURE() << name;
    } catch (const EInputError& e) {
      EXPECT_EQ(e.message(), name + ": Die angegebene Datei wurde nicht gefunden");
    }
  }
}

}  // namespace
}  // namespace pluv
