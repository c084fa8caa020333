// The columns of a series: each a name, the cells of the grid whose values
// make it with their weights, and the whole weight of its area; made from
// the areas of a GeoJSON file, the points of a list or the areas of a mask.
#pragma once

#include <string>
#include <vector>

#include "pluvreihe/cell_weights.h"
#include "pluvreihe/geojson.h"
#include "pluvreihe/mask.h"
#include "pluvreihe/plane.h"
#include "pluvreihe/points.h"

namespace pluv {

struct Column {
  std::string name;
  std::vector<CellWeight> cells;  // in product order
  // The area's whole weight in cells: more than its cells' weights where
  // the area reaches beyond the grid, for that part weighs but never counts.
  double total = 0;
};

// The column of feature number `number` (from 1): its exact cell weights in
// the plane, its rings densified in longitude and latitude, projected and
// cut by the grid. Fails with EInputError naming the feature (`file` as
// typed) when its rings cross, lie on each other, enclose nothing, cannot
// be projected or lie wholly outside the grid.
Column AreaColumn(const Feature& feature, std::size_t number, const GridProjection& projection,
                  const std::string& file);

// The columns of `features`, as AreaColumn() makes them.
std::vector<Column> AreaColumns(const std::vector<Feature>& features, const std::string& file);

// Each point's cell, of weight one; a point on the border of two cells (to
// a millimetre) takes the cell east or north of it. Fails with EInputError
// naming the point when it lies outside the grid.
std::vector<Column> PointColumns(const std::vector<NamedPoint>& points, const std::string& file);

// Each area of a mask, its cells of weight one, named by its number.
std::vector<Column> MaskColumns(const std::vector<MaskArea>& areas);

}  // namespace pluv
