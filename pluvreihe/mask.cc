#include "pluvreihe/mask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "common/failure.h"
#include "common/printable_name.h"
#include "common/projection.h"
#include "common/rw_product.h"
#include "pluvreihe/input_file.h"
#include "pluvreihe/text_number.h"

namespace pluv {

namespace {

// Room for 810,000 values of any length GDAL writes.
constexpr std::size_t kMaxMaskFile = 64 * 1024 * 1024;
// How far the corner and the cell size may stray from the grid's in the
// text of a raster (GDAL writes twelve decimals).
constexpr double kPlaceTolerance = 1e-6;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words of a text separated by blanks and line ends, one after the other.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  // The next word; "" at the end.
  std::string_view Next() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size() && !IsBlank(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  // The next word, not taken.
  std::string_view Peek() {
    const std::size_t at = at_;
    const std::string_view word = Next();
    at_ = at;
    return word;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The header: a key and its number a line, up to the first value.
struct Header {
  std::optional<double> ncols, nrows, xll, yll, cellsize, nodata;
  bool x_centre = false, y_centre = false;
};

Header ReadHeader(Words& words, const std::string& shown) {
  Header header;
  for (;;) {
    const std::string_view key = words.Peek();
    if (key.empty() || ParseDecimal(key, true)) break;  // the values begin
    words.Next();
    const std::string_view text = words.Next();
    const std::optional<double> value = ParseDecimal(text, true);
    const std::string name = Upper(key);
    if (!value) throw EInputError(shown, name + " ohne Zahl: \"" + PrintableName(text) + "\"");
    if (name == "NCOLS") {
      header.ncols = value;
    } else if (name == "NROWS") {
      header.nrows = value;
    } else if (name == "XLLCORNER" || name == "XLLCENTER") {
      header.xll = value;
      header.x_centre = name == "XLLCENTER";
    } else if (name == "YLLCORNER" || name == "YLLCENTER") {
      header.yll = value;
      header.y_centre = name == "YLLCENTER";
    } else if (name == "CELLSIZE") {
      header.cellsize = value;
    } else if (name == "NODATA_VALUE") {
      header.nodata = value;
    } else {
      // DX and DY (cells that are not square) among them.
      throw EInputError(shown, "unbekannte Angabe im Kopf: " + PrintableName(key));
    }
  }
  return header;
}

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Fails unless the header places the raster on the products' grid.
void CheckPlace(const Header& h, const std::string& shown) {
  if (!h.ncols || !h.nrows || !h.xll || !h.yll || !h.cellsize) {
    throw EInputError(shown, "kein ESRI-ASCII-Raster (NCOLS, NROWS, XLLCORNER, YLLCORNER und CELLSIZE fehlen)");
  }
  if (*h.ncols != kGridSize || *h.nrows != kGridSize) {
    throw EInputError(shown, "hat " + NumberText(*h.ncols) + " x " + NumberText(*h.nrows) +
                                 " Zellen statt 900 x 900");
  }
  if (std::fabs(*h.cellsize - kGridCellKm) > kPlaceTolerance) {
    throw EInputError(shown, "hat Zellen von " + NumberText(*h.cellsize) + " statt 1 km");
  }
  // A centre lies half a cell inside the corner.
  const double west = *h.xll - (h.x_centre ? kGridCellKm / 2 : 0);
  const double south = *h.yll - (h.y_centre ? kGridCellKm / 2 : 0);
  if (std::fabs(west - kGridWestKm) > kPlaceTolerance || std::fabs(south - kGridSouthKm) > kPlaceTolerance) {
    throw EInputError(shown, "hat die Ecke " + NumberText(west) + ", " + NumberText(south) +
                                 " statt -523.4622, -4658.645 (km)");
  }
}

}  // namespace

std::vector<MaskArea> ReadMask(Platform& platform, const std::string& file) {
  InputFile input(platform, file);
  const std::string& shown = input.shown_name();
  const std::string text = input.ReadAll(kMaxMaskFile);
  Words words(text);
  const Header header = ReadHeader(words, shown);
  CheckPlace(header, shown);

  // The cells of each number, as (number, cell) in product order.
  std::vector<std::pair<std::int64_t, std::int32_t>> cells;
  for (int k = 0; k < kCells; ++k) {
    const std::string_view word = words.Next();
    if (word.empty()) {
      throw EInputError(shown, "hat " + std::to_string(k) + " Werte statt " + std::to_string(kCells));
    }
    const std::optional<double> value = ParseDecimal(word, true);
    if (!value) {
      throw EInputError(shown, "Wert " + std::to_string(k + 1) + " ist keine Zahl: \"" + PrintableName(word) + "\"");
    }
    if (*value == 0 || (header.nodata && *value == *header.nodata)) continue;
    if (*value != std::floor(*value) || std::fabs(*value) > std::numeric_limits<std::int32_t>::max()) {
      throw EInputError(shown, "Wert " + std::to_string(k + 1) + " ist keine ganze Zahl: \"" +
                                   PrintableName(word) + "\"");
    }
    // The raster's first line is the northern row.
    const int row_from_north = k / kGridSize, column = k % kGridSize;
    cells.emplace_back(static_cast<std::int64_t>(*value), CellIndex(column + 1, kGridSize - row_from_north));
  }
  if (!words.Next().empty()) throw EInputError(shown, "hat mehr als " + std::to_string(kCells) + " Werte");
  if (cells.empty()) throw EInputError(shown, "enthält kein Gebiet (nur 0 und NODATA)");

  std::sort(cells.begin(), cells.end());
  std::vector<MaskArea> areas;
  for (const auto& [number, cell] : cells) {
    if (areas.empty() || areas.back().number != number) areas.push_back({number, {}});
    areas.back().cells.push_back(cell);
  }
  return areas;
}

}  // namespace pluv
