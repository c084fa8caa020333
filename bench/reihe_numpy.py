#!/usr/bin/python3
"""pluvreihe's hourly series written with numpy, for the benchmark and as a
check of its CSV: a sparse weight matrix (a row an area, a column a cell)
times each hour's grid of usable values, and times the grid of usable
cells, the mean of each area their ratio.

The weights are found another way than the program finds them: each area's
rings densified in longitude and latitude as the program does (no part of
an edge longer than 100 m on the sphere), projected by the plane's closed
form (not PROJ), and cut cell by cell by GEOS (shapely's clip_by_rect), the
share of each cell's square then rounded to 2^-31 as the program keeps it.

    reihe_numpy.py weights GEBIETE.geojson WEIGHTS.npz
    reihe_numpy.py series WEIGHTS.npz DATENPFAD ZIELDATEI.csv VON BIS

The first writes the weights (slow: GEOS once a cell); the second, the one
timed, writes the hourly series of the days VON to BIS (JJJJ-MM-TT, both
read) as pluvreihe --schritt stunde writes it.
"""
import datetime
import gzip
import json
import math
import os
import sys

import numpy as np
import scipy.sparse

GRID = 900
RADIUS = 6370.04                 # km, the sphere of the products' plane
WEST, SOUTH = -523.4622, -4658.645
DENSIFY_KM = 0.1
FULL_CELL = 2 ** 31
EXCLUDING_FLAGS = 0xE000         # flag bits 14 to 16: the cell does not count
VALUE_MASK = 0x0FFF


def densified(ring):
    """The ring with each edge cut into equal parts along the straight line
    in longitude and latitude, none longer than 100 m on the sphere (its
    length bounded as the program bounds it: the longitude span taken at
    the latitude nearest the equator)."""
    out = []
    for (lon0, lat0), (lon1, lat1) in zip(ring[:-1], ring[1:]):
        widest = 1.0 if (lat0 < 0) != (lat1 < 0) else math.cos(math.radians(min(abs(lat0), abs(lat1))))
        dlon = math.radians(lon1 - lon0) * widest
        dlat = math.radians(lat1 - lat0)
        parts = max(1, math.ceil(RADIUS * math.hypot(dlon, dlat) / DENSIFY_KM))
        t = np.arange(parts) / parts
        out.append(np.column_stack([lon0 + (lon1 - lon0) * t, lat0 + (lat1 - lat0) * t]))
    out.append(np.array([ring[-1]], dtype=float))
    return np.concatenate(out)


def to_grid(lonlat):
    """Longitude and latitude onto the grid, in cells from its south-western
    corner: the polar stereographic plane in its closed form."""
    lon, lat = np.radians(lonlat[:, 0] - 10), np.radians(lonlat[:, 1])
    rho = RADIUS * (1 + math.sin(math.radians(60))) * np.cos(lat) / (1 + np.sin(lat))
    return np.column_stack([rho * np.sin(lon) - WEST, -rho * np.cos(lon) - SOUTH])


def area_shape(geometry):
    from shapely.geometry import MultiPolygon, Polygon
    polygons = [geometry["coordinates"]] if geometry["type"] == "Polygon" else geometry["coordinates"]
    shapes = [Polygon(to_grid(densified(rings[0])), [to_grid(densified(r)) for r in rings[1:]]) for rings in polygons]
    return shapes[0] if len(shapes) == 1 else MultiPolygon(shapes)


def cell_shares(shape):
    """(cell index in product order, share of the cell) of every cell of the
    grid that `shape` covers: each column cut off first, then its cells."""
    from shapely.ops import clip_by_rect
    x0, y0, x1, y1 = shape.bounds
    cells = []
    for c in range(max(0, math.floor(x0)), min(GRID, math.floor(x1) + 1)):
        column = clip_by_rect(shape, c, y0, c + 1, y1)
        if column.is_empty:
            continue
        _, r0, _, r1 = column.bounds
        for r in range(max(0, math.floor(r0)), min(GRID, math.floor(r1) + 1)):
            share = clip_by_rect(column, c, r, c + 1, r + 1).area
            if share > 0:
                cells.append((r * GRID + c, share))
    return cells


def write_weights(geojson, out):
    with open(geojson, encoding="utf-8") as f:
        features = json.load(f)["features"]
    rows, cols, parts, names = [], [], [], []
    for i, feature in enumerate(features):
        names.append(str(feature["properties"]["name"]))
        for cell, share in cell_shares(area_shape(feature["geometry"])):
            weight = math.floor(min(share, 1.0) * FULL_CELL + 0.5)
            if weight > 0:
                rows.append(i)
                cols.append(cell)
                parts.append(weight)
    np.savez(out, rows=np.array(rows, np.int64), cols=np.array(cols, np.int64),
             parts=np.array(parts, np.int64), names=np.array(names))


def product(data, stamp):
    """The cell words of the hour ending at `stamp` (minute 50, else 45,
    plain or .gz), row 1 first, or None."""
    folder = os.path.join(data, "%d" % stamp.year, "%02d" % stamp.month)
    for minute in (50, 45):
        name = os.path.join(folder, "raa01-rw_10000-%s%02d-dwd---bin" % (stamp.strftime("%y%m%d%H"), minute))
        for path, opener in ((name, open), (name + ".gz", gzip.open)):
            if os.path.isfile(path):
                with opener(path, "rb") as f:
                    raw = f.read()
                return np.frombuffer(raw, dtype="<u2", count=GRID * GRID, offset=raw.index(3) + 1)
    return None


def write_series(weights, data, out, von, bis):
    w = np.load(weights)
    names = list(w["names"])
    matrix = scipy.sparse.csr_matrix((w["parts"], (w["rows"], w["cols"])), shape=(len(names), GRID * GRID))
    first = datetime.datetime.fromisoformat(von)
    hours = ((datetime.date.fromisoformat(bis) - first.date()).days + 1) * 24
    lines = ["zeit," + ",".join(names)]
    for h in range(hours):
        stamp = first + datetime.timedelta(hours=h)
        words = product(data, stamp)
        row = stamp.strftime("%Y-%m-%dT%H:50Z")
        if words is None:
            lines.append(row + "," * len(names))
            continue
        usable = (words & EXCLUDING_FLAGS) == 0
        weighted = matrix @ np.where(usable, words & VALUE_MASK, 0).astype(np.int64)
        weight = matrix @ usable.astype(np.int64)
        # The mean in hundredths of a millimetre, rounded half up, exact.
        hundredths = (20 * weighted + weight) // np.maximum(2 * weight, 1)
        lines.append(row + "".join("," if n == 0 else ",%d.%02d" % (v // 100, v % 100)
                                   for v, n in zip(hundredths.tolist(), weight.tolist())))
    with open(out, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "weights":
        write_weights(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 7 and sys.argv[1] == "series":
        write_series(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
