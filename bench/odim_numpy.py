#!/usr/bin/python3
"""The HDF5 conversion of pluvimport written with numpy and h5py, for the
benchmark: the cell table is computed first (closed-form polar stereographic
formulas, untimed), then each product is read, mapped and written, and the
time per product is printed.

    odim_numpy.py FOLDER_OF_HDF5 TARGET_FOLDER
"""
import math
import os
import re
import sys
import time

import h5py
import numpy as np

NODATA_WORD = 0x29C4
RADOLAN_RADIUS_KM = 6370.04
LL_X_KM, LL_Y_KM = -523.4622, -4658.645


def radolan_centres_lonlat():
    """Longitude and latitude (radians) of the 900 x 900 cell centres, row 1 first."""
    x = LL_X_KM + np.arange(900) + 0.5
    y = LL_Y_KM + np.arange(900) + 0.5
    xx, yy = np.meshgrid(x, y)
    rho = np.hypot(xx, yy)
    lat = math.pi / 2 - 2 * np.arctan(rho / (RADOLAN_RADIUS_KM * (1 + math.sin(math.radians(60)))))
    lon = math.radians(10) + np.arctan2(xx, -yy)
    return lon, lat


def stere_forward(lon, lat, a, b, lat_ts, lon_0, x_0, y_0):
    """Ellipsoidal north polar stereographic with true scale at lat_ts (metres)."""
    e = math.sqrt(1 - (b / a) ** 2)

    def t(phi):
        s = np.sin(phi)
        return np.tan(math.pi / 4 - phi / 2) / ((1 - e * s) / (1 + e * s)) ** (e / 2)

    c = math.radians(lat_ts)
    m_c = math.cos(c) / math.sqrt(1 - (e * math.sin(c)) ** 2)
    rho = a * m_c * t(lat) / t(c)
    return x_0 + rho * np.sin(lon - math.radians(lon_0)), y_0 - rho * np.cos(lon - math.radians(lon_0))


def cell_table(where):
    p = dict(re.findall(r"\+(\w+)=([^ ]+)", where.attrs["projdef"].decode()))
    args = dict(a=float(p["a"]), b=float(p["b"]), lat_ts=float(p["lat_ts"]), lon_0=float(p["lon_0"]),
                x_0=float(p.get("x_0", 0)), y_0=float(p.get("y_0", 0)))
    lon, lat = radolan_centres_lonlat()
    x, y = stere_forward(lon, lat, **args)
    ulx, uly = stere_forward(np.radians(float(where.attrs["UL_lon"])), np.radians(float(where.attrs["UL_lat"])), **args)
    xsize, ysize = int(where.attrs["xsize"]), int(where.attrs["ysize"])
    col = np.floor((x - ulx) / float(where.attrs["xscale"])).astype(np.int64)
    row = np.floor((uly - y) / float(where.attrs["yscale"])).astype(np.int64)
    inside = (col >= 0) & (col < xsize) & (row >= 0) & (row < ysize)
    return np.where(inside, row * xsize + col, -1).ravel()


def header(f):
    what = f["dataset1/what"].attrs
    d, t = what["enddate"].decode(), what["endtime"].decode()
    nodes = ",".join(n.strip("'")[2:] for n in f["how"].attrs["nodes"].decode().split(","))
    sites = "<" + nodes + "> "
    tail = "VS 3SW%9sPR E-01INT  60GP 900x 900MS%3d%s" % (f["how"].attrs["sw_version"].decode(), len(sites), sites)
    size = 2 + 6 + 5 + 4 + 2 + 7 + len(tail) + 1
    return ("RW%s%s10000%s%sBY%7d%s\x03" % (d[6:8], t[0:4], d[4:6], d[2:4], size + 1620000, tail)).encode()


def main():
    source, target = sys.argv[1], sys.argv[2]
    os.makedirs(target, exist_ok=True)
    files = sorted(os.path.join(source, n) for n in os.listdir(source) if n.endswith(".hdf5"))
    with h5py.File(files[0], "r") as f:
        table = cell_table(f["where"])
    outside = table < 0
    table = np.where(outside, 0, table)
    start = time.perf_counter()
    for path in files:
        with h5py.File(path, "r") as f:
            data = f["dataset1/data1"]
            w = data["what"].attrs
            raw = data["data"][...].ravel()
            lut = np.rint((float(w["offset"]) + float(w["gain"]) * np.arange(65536)) * 10)
            lut = np.clip(lut, 0, 4095).astype(np.uint16)
            lut[int(w["nodata"])] = NODATA_WORD
            lut[int(w["undetect"])] = 0
            words = lut[raw[table]]
            words[outside] = NODATA_WORD
            name = os.path.join(target, os.path.basename(path)[:-5])
            with open(name, "wb") as out:
                out.write(header(f))
                out.write(words.astype("<u2").tobytes())
    ms = (time.perf_counter() - start) * 1000 / len(files)
    print("numpy and h5py, table computed beforehand: %.1f ms a product (%d products)" % (ms, len(files)))


if __name__ == "__main__":
    main()
