#include "pluvreihe/cell_weights.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "common/rw_product.h"

namespace pluv {

namespace {

// How far a computed share may stray beyond 0 and 1 through rounding alone.
constexpr double kShareTolerance = 1e-9;

// Twice the signed area of a ring (counter-clockwise positive), about its
// first point so that the grid's offsets cancel.
double TwiceSignedArea(const Ring& ring) {
  double sum = 0;
  const GridPoint o = ring.front();
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    sum += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
  }
  return sum;
}

// > 0 when c lies left of a→b, < 0 right of it, 0 on its line.
double Orientation(GridPoint a, GridPoint b, GridPoint c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void Add(GridPoint p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool Meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
  bool Holds(GridPoint p) const { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }
};

Box BoxOf(const Ring& ring) {
  Box box;
  for (GridPoint p : ring) box.Add(p);
  return box;
}

struct Edge {
  GridPoint a, b;
  Box box;
};

// True when the two edges cross at a point inside both: touching at an end
// or along a line is no crossing.
bool Cross(const Edge& e, const Edge& f) {
  if (!e.box.Meets(f.box)) return false;
  const double d1 = Orientation(e.a, e.b, f.a), d2 = Orientation(e.a, e.b, f.b);
  if (!((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0))) return false;
  const double d3 = Orientation(f.a, f.b, e.a), d4 = Orientation(f.a, f.b, e.b);
  return (d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0);
}

// Whether any two of `edges` cross: pair by pair among a few, else each
// quarter of `box` on its own with the edges that reach into it.
constexpr std::size_t kPairwiseEdges = 32;
constexpr int kMaxSplits = 24;

bool AnyCrossing(const std::vector<const Edge*>& edges, const Box& box, int splits) {
  if (edges.size() <= kPairwiseEdges || splits == kMaxSplits) {
    for (std::size_t i = 0; i < edges.size(); ++i) {
      for (std::size_t j = i + 1; j < edges.size(); ++j) {
        if (Cross(*edges[i], *edges[j])) return true;
      }
    }
    return false;
  }
  const double mx = (box.x0 + box.x1) / 2, my = (box.y0 + box.y1) / 2;
  const Box quarters[] = {{box.x0, box.y0, mx, my}, {mx, box.y0, box.x1, my}, {box.x0, my, mx, box.y1},
                          {mx, my, box.x1, box.y1}};
  std::vector<const Edge*> inside;
  for (const Box& quarter : quarters) {
    inside.clear();
    for (const Edge* e : edges) {
      if (e->box.Meets(quarter)) inside.push_back(e);
    }
    if (AnyCrossing(inside, quarter, splits + 1)) return true;
  }
  return false;
}

bool RingsCross(const std::vector<Polygon>& polygons) {
  std::vector<Edge> edges;
  Box all;
  for (const Polygon& polygon : polygons) {
    for (const Ring& ring : polygon) {
      for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        if (ring[i] == ring[i + 1]) continue;
        Edge e{ring[i], ring[i + 1], {}};
        e.box.Add(e.a);
        e.box.Add(e.b);
        all.Add(e.a);
        edges.push_back(e);
      }
    }
  }
  std::vector<const Edge*> pointers;
  pointers.reserve(edges.size());
  for (const Edge& e : edges) pointers.push_back(&e);
  return AnyCrossing(pointers, all, 0);
}

// How often `ring` winds around p (counter-clockwise positive); none when
// p lies on it.
std::optional<int> Winding(const Ring& ring, const Box& box, GridPoint p) {
  if (!box.Holds(p)) return 0;
  int winding = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const GridPoint a = ring[i], b = ring[i + 1];
    const double side = Orientation(a, b, p);
    if (side == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
        p.y <= std::max(a.y, b.y)) {
      return std::nullopt;
    }
    if (a.y <= p.y) {
      if (b.y > p.y && side > 0) ++winding;
    } else if (b.y <= p.y && side < 0) {
      --winding;
    }
  }
  return winding;
}

// Whether every ring lies where its kind must: an outer ring outside all
// other parts (or in a hole of one), a hole inside its own outer ring and in
// no other hole. Judged at a point of each ring that lies on no other ring;
// the rings do not cross, so one point tells where the whole ring lies.
bool RingsInPlace(const std::vector<Polygon>& polygons) {
  struct Placed {
    std::size_t polygon, index;
    Box box;
  };
  std::vector<Placed> rings;
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    for (std::size_t r = 0; r < polygons[p].size(); ++r) rings.push_back({p, r, BoxOf(polygons[p][r])});
  }
  // A few of a ring's points are tried; a ring lying on others at all of
  // them is left to the check of the shares.
  constexpr std::size_t kTries = 8;
  for (const Placed& ring : rings) {
    const Ring& points = polygons[ring.polygon][ring.index];
    const std::size_t tries = std::min(kTries, points.size() - 1);
    for (std::size_t k = 0; k < tries; ++k) {
      const GridPoint at = points[k * (points.size() - 1) / tries];
      int around = 0, own_outer = 0;
      bool on_other = false;
      for (const Placed& other : rings) {
        if (&other == &ring) continue;
        const std::optional<int> w = Winding(polygons[other.polygon][other.index], other.box, at);
        if (!w) {
          on_other = true;
          break;
        }
        around += *w;
        if (other.polygon == ring.polygon && other.index == 0) own_outer = *w;
      }
      if (on_other) continue;
      const bool hole = ring.index > 0;
      if (hole ? (own_outer != 1 || around != 1) : around != 0) return false;
      break;
    }
  }
  return true;
}

// The shares of the cells of columns [c0, c1) and rows [r0, r1) of the grid,
// summed piece by piece over the rings' edges. For a ring running
// counter-clockwise, the area of its inside within a column between two
// heights is what the edges' pieces in the column give, each minus its
// width times its height above the lower one (the trapezoid under it): a
// piece in row r gives its cell the trapezoid down to the row's bottom and
// every cell below its whole width.
class ShareSums {
 public:
  ShareSums(int c0, int c1, int r0, int r1)
      : c0_(c0), c1_(c1), r0_(r0), r1_(r1), rows_(r1 - r0),
        own_(static_cast<std::size_t>(c1 - c0) * rows_), below_(static_cast<std::size_t>(c1 - c0) * (rows_ + 1)) {}

  void AddEdge(GridPoint a, GridPoint b) {
    if (a.x == b.x) return;  // no width, nothing to give
    // Left to right; an edge running the other way gives the opposite.
    double sign = 1;
    if (a.x > b.x) {
      std::swap(a, b);
      sign = -1;
    }
    // Only the columns [c0, c1) get anything.
    const double slope = (b.y - a.y) / (b.x - a.x);
    auto at_x = [&](double x) { return GridPoint{x, a.y + (x - a.x) * slope}; };
    if (b.x <= c0_ || a.x >= c1_) return;
    if (a.x < c0_) a = at_x(c0_);
    if (b.x > c1_) b = at_x(c1_);
    // Column by column, cut at the grid's vertical lines.
    GridPoint from = a;
    for (double x = std::floor(a.x) + 1; from.x < b.x; x += 1) {
      const GridPoint to = x < b.x ? at_x(x) : b;
      AddColumnPiece(static_cast<int>(x) - 1, from, to, sign);
      from = to;
    }
  }

  // The share of cell (c, r) once all edges are added.
  void Finish(std::vector<double>* shares) {
    shares->assign(own_.size(), 0.0);
    for (int c = c0_; c < c1_; ++c) {
      double from_above = 0;
      for (int r = r1_ - 1; r >= r0_; --r) {
        from_above += below_[BelowIndex(c, r + 1)];
        (*shares)[OwnIndex(c, r)] = own_[OwnIndex(c, r)] + from_above;
      }
    }
  }

  std::size_t OwnIndex(int c, int r) const { return static_cast<std::size_t>(c - c0_) * rows_ + (r - r0_); }

 private:
  std::size_t BelowIndex(int c, int r) const {
    return static_cast<std::size_t>(c - c0_) * (rows_ + 1) + (r - r0_);
  }

  // A piece of an edge within column c, a.x < b.x, cut at the rows' lines
  // between r0 and r1 (what lies above or below them all stays whole).
  void AddColumnPiece(int c, GridPoint a, GridPoint b, double sign) {
    c = std::clamp(c, c0_, c1_ - 1);
    const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
    const double first = std::max(std::floor(lo) + 1, double(r0_));
    const double last = std::min(std::ceil(hi) - 1, double(r1_));
    GridPoint from = a;
    if (first <= last) {
      const double inverse = (b.x - a.x) / (b.y - a.y);
      const bool rising = b.y > a.y;
      const int lines = static_cast<int>(last - first) + 1;
      for (int k = 0; k < lines; ++k) {
        const double y = rising ? first + k : last - k;
        const GridPoint to{a.x + (y - a.y) * inverse, y};
        AddRowPiece(c, from, to, sign);
        from = to;
      }
    }
    AddRowPiece(c, from, b, sign);
  }

  // A piece within one row of column c (or above them all, or below).
  void AddRowPiece(int c, GridPoint a, GridPoint b, double sign) {
    const double width = sign * (b.x - a.x);
    const double mid = (a.y + b.y) / 2;
    if (mid >= r1_) {
      below_[BelowIndex(c, r1_)] -= width;
      return;
    }
    if (mid < r0_) return;
    const int r = std::clamp(static_cast<int>(std::floor(mid)), r0_, r1_ - 1);
    own_[OwnIndex(c, r)] -= width * (mid - r);
    below_[BelowIndex(c, r)] -= width;
  }

  const int c0_, c1_, r0_, r1_;
  const std::size_t rows_;
  std::vector<double> own_, below_;
};

}  // namespace

ShapeFlaw ComputeCellWeights(std::vector<Polygon> polygons, AreaWeights* weights) {
  *weights = {};
  // Outer rings counter-clockwise, holes clockwise: the inside of the area
  // is then left of every edge.
  double twice_area = 0;
  Box box;
  for (Polygon& polygon : polygons) {
    for (std::size_t r = 0; r < polygon.size(); ++r) {
      Ring& ring = polygon[r];
      const double signed_area = TwiceSignedArea(ring);
      if ((r == 0) != (signed_area > 0)) std::reverse(ring.begin(), ring.end());
      twice_area += r == 0 ? std::fabs(signed_area) : -std::fabs(signed_area);
      for (GridPoint p : ring) box.Add(p);
    }
  }
  if (RingsCross(polygons)) return ShapeFlaw::kCrossing;
  if (!RingsInPlace(polygons)) return ShapeFlaw::kRingsOverlap;

  // The cells the rings' box covers within the grid.
  const int c0 = static_cast<int>(std::clamp(std::floor(box.x0), 0.0, double(kGridSize)));
  const int c1 = static_cast<int>(std::clamp(std::floor(box.x1) + 1, 0.0, double(kGridSize)));
  const int r0 = static_cast<int>(std::clamp(std::floor(box.y0), 0.0, double(kGridSize)));
  const int r1 = static_cast<int>(std::clamp(std::floor(box.y1) + 1, 0.0, double(kGridSize)));
  if (c0 < c1 && r0 < r1) {
    ShareSums sums(c0, c1, r0, r1);
    for (const Polygon& polygon : polygons) {
      for (const Ring& ring : polygon) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) sums.AddEdge(ring[i], ring[i + 1]);
      }
    }
    std::vector<double> shares;
    sums.Finish(&shares);
    for (int r = r0; r < r1; ++r) {
      for (int c = c0; c < c1; ++c) {
        const double share = shares[sums.OwnIndex(c, r)];
        // A ring that runs through itself at a point gives some cells less
        // than nothing or more than all.
        if (share < -kShareTolerance || share > 1 + kShareTolerance) {
          weights->cells.clear();
          return ShapeFlaw::kCrossing;
        }
        const double parts = std::round(std::clamp(share, 0.0, 1.0) * kFullCell);
        if (parts > 0) weights->cells.push_back({CellIndex(c + 1, r + 1), static_cast<std::uint32_t>(parts)});
      }
    }
  }
  if (!(twice_area > 0)) {
    weights->cells.clear();
    return ShapeFlaw::kNoArea;
  }
  weights->area = twice_area / 2;
  return ShapeFlaw::kNone;
}

}  // namespace pluv
