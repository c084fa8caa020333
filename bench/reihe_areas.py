#!/usr/bin/python3
"""The areas of pluvreihe's benchmark: 20 x 20 catchments that tile the
grid, each some 45 km wide, their shared borders wavy (a vertex every
400 m), the outer ones reaching 1.5 km beyond the grid, as a GeoJSON
FeatureCollection in longitude and latitude (the plane's closed form,
inverted).

    reihe_areas.py OUT.geojson
"""
import json
import math
import sys

import numpy as np

RADIUS = 6370.04          # km, the sphere of the products' plane
WEST, SOUTH = -523.4622, -4658.645
TILES = 20
SIDE = 900 / TILES
BEYOND = 1.5              # how far the outer borders lie beyond the grid
STEP = 0.4                # km between a border's vertices
WAVE = 2.0                # km, how far a border bends


def to_lonlat(x, y):
    """Places in cells from the grid's corner as longitude and latitude."""
    px, py = x + WEST, y + SOUTH
    rho = np.hypot(px, py)
    k = RADIUS * (1 + math.sin(math.radians(60)))
    lat = 90 - 2 * np.degrees(np.arctan(rho / k))
    lon = 10 + np.degrees(np.arctan2(px, -py))
    return lon, lat


def line(k):
    """The place of border line k (0 to TILES) across the grid."""
    if k == 0:
        return -BEYOND
    if k == TILES:
        return 900 + BEYOND
    return k * SIDE


def border(k, j, vertical):
    """Border line k between lines j and j + 1 of the other direction, from
    j to j + 1: wavy inside the grid, straight along its edge, its ends
    fixed at the corners it shares."""
    a, b = line(j), line(j + 1)
    n = max(2, int(math.ceil((b - a) / STEP)))
    t = np.linspace(0.0, 1.0, n + 1)
    along = a + (b - a) * t
    bend = np.zeros_like(t) if k in (0, TILES) else WAVE * np.sin(math.pi * t) * np.sin(3 * math.pi * t + k + 2 * j)
    across = line(k) + bend
    return (across, along) if vertical else (along, across)


def main():
    features = []
    for j in range(TILES):
        for i in range(TILES):
            bottom = border(j, i, False)
            right = border(i + 1, j, True)
            top = border(j + 1, i, False)
            left = border(i, j, True)
            x = np.concatenate([bottom[0][:-1], right[0][:-1], top[0][::-1][:-1], left[0][::-1]])
            y = np.concatenate([bottom[1][:-1], right[1][:-1], top[1][::-1][:-1], left[1][::-1]])
            lon, lat = to_lonlat(x, y)
            ring = [[round(float(o), 9), round(float(a), 9)] for o, a in zip(lon, lat)]
            ring[-1] = ring[0]
            features.append({"type": "Feature", "properties": {"name": f"G{j:02d}{i:02d}"},
                             "geometry": {"type": "Polygon", "coordinates": [ring]}})
    with open(sys.argv[1], "w") as out:
        json.dump({"type": "FeatureCollection", "features": features}, out, separators=(",", ":"))


if __name__ == "__main__":
    main()
