#!/usr/bin/python3
"""pluvdauer written with numpy, for the benchmark and as a check of its
rasters: moving sums from cumulative sums over the hours, a day of hours at
a time with the longest duration's hours before it, the largest sum of each
duration with the end hour of its earliest window, and the events of each
threshold counted in time order. Writes the rasters pluvdauer writes, with
the same names and bytes (no .prj files).

    dauer_numpy.py DATENPFAD ZIELPFAD VON BIS [DAUERN [SCHWELLEN]]

VON and BIS as JJJJ-MM-TT, both days read; DAUERN as 1,2,24 (default the
eleven of pluvdauer), SCHWELLEN as D:T,... (default none).
"""
import datetime
import gzip
import os
import sys

import numpy as np

GRID = 900
DEFAULT_DURATIONS = [1, 2, 3, 4, 6, 9, 12, 18, 24, 48, 72]
BLOCK_HOURS = 48
HEADER = b"NCOLS 900\r\nNROWS 900\r\nXLLCORNER -523,4622\r\nYLLCORNER -4658,645\r\nCELLSIZE 1\r\nNODATA_VALUE -1\r\n"


def product(data, day, hour):
    """The cell words of the hour's product (minute 50, else 45, plain or
    .gz), row 1 first, or None."""
    folder = os.path.join(data, "%d" % day.year, "%02d" % day.month)
    for minute in (50, 45):
        name = os.path.join(folder, "raa01-rw_10000-%02d%02d%02d%02d%02d-dwd---bin" % (
            day.year % 100, day.month, day.day, hour, minute))
        for path, opener in ((name, open), (name + ".gz", gzip.open)):
            if os.path.isfile(path):
                with opener(path, "rb") as f:
                    raw = f.read()
                start = raw.index(3) + 1
                return np.frombuffer(raw, dtype="<u2", count=GRID * GRID, offset=start)
    return None


def write_raster(path, grid):
    """The ASCII raster of `grid` (row 1 first): the northern row first, each
    value followed by a blank, no line end after the last."""
    text = " ".join(map(str, grid[::-1].ravel().tolist())) + " "
    with open(path, "wb") as f:
        f.write(HEADER)
        f.write(text.encode())


def main():
    data, target, von, bis = sys.argv[1:5]
    durations = sorted(int(d) for d in sys.argv[5].split(",")) if len(sys.argv) > 5 else DEFAULT_DURATIONS
    thresholds = []
    if len(sys.argv) > 6 and sys.argv[6]:
        thresholds = sorted(tuple(int(x) for x in item.split(":")) for item in sys.argv[6].split(","))
    first = datetime.date.fromisoformat(von)
    last = datetime.date.fromisoformat(bis)
    hours = ((last - first).days + 1) * 24
    longest = max(durations)
    back = longest - 1

    # The largest sum + 1 (0: no window) and its end hour, per duration.
    best = {d: np.zeros((GRID, GRID), np.int64) for d in durations}
    best_hour = {d: np.zeros((GRID, GRID), np.int64) for d in durations}
    events = {t: np.zeros((GRID, GRID), np.int64) for t in thresholds}
    last_event = {t: np.full((GRID, GRID), -10**9, np.int64) for t in thresholds}
    # The block's hours after the longest duration's before them (before the
    # period none is usable): values (0 where not usable) and usability, and
    # their cumulative sums from a row of zeros on.
    rows = back + BLOCK_HOURS
    values = np.zeros((rows, GRID, GRID), np.int32)
    usable = np.zeros((rows, GRID, GRID), bool)
    sums = np.zeros((rows + 1, GRID, GRID), np.int32)
    breaks = np.zeros((rows + 1, GRID, GRID), np.int32)
    for block_first in range(0, hours, BLOCK_HOURS):
        count = min(BLOCK_HOURS, hours - block_first)
        for j in range(count):
            h = block_first + j
            words = product(data, first + datetime.timedelta(days=h // 24), h % 24)
            if words is None:
                usable[back + j] = False
                values[back + j] = 0
                continue
            words = words.reshape(GRID, GRID)
            np.equal(words & 0xE000, 0, out=usable[back + j])
            np.multiply(words & 0x0FFF, usable[back + j], out=values[back + j], casting="unsafe")
        n = back + count
        np.cumsum(values[:n], axis=0, dtype=np.int32, out=sums[1:n + 1])
        np.cumsum(~usable[:n], axis=0, dtype=np.int32, out=breaks[1:n + 1])
        for d in durations:
            # The windows that end in the block's hours.
            window = sums[back + 1:n + 1] - sums[back + 1 - d:n + 1 - d]
            whole = breaks[back + 1:n + 1] == breaks[back + 1 - d:n + 1 - d]
            np.copyto(window, -1, where=~whole)
            most = window.max(axis=0) + 1
            at = window.argmax(axis=0)  # the first hour with the largest sum
            larger = most > best[d]
            best[d] = np.where(larger, most, best[d])
            best_hour[d] = np.where(larger, block_first + at, best_hour[d])
            for t in [t for t in thresholds if t[0] == d]:
                for j in range(count):
                    h = block_first + j
                    hit = whole[j] & (window[j] >= t[1]) & (h - d >= last_event[t])
                    events[t] += hit
                    last_event[t] = np.where(hit, h, last_event[t])
        # The last hours are those before the next block.
        values[:back] = values[count:n].copy()
        usable[:back] = usable[count:n].copy()

    names = first.strftime("%Y%m%d") + "_" + last.strftime("%Y%m%d")
    days = [int((first + datetime.timedelta(days=i)).strftime("%Y%m%d")) for i in range(hours // 24)]
    days = np.array(days, np.int64)
    for d in durations:
        write_raster(os.path.join(target, "Max_%dh_%s.asc" % (d, names)), best[d] - 1)
        stamps = days[best_hour[d] // 24] * 100 + best_hour[d] % 24
        write_raster(os.path.join(target, "Zeit_%dh_%s.asc" % (d, names)), np.where(best[d] > 0, stamps, -1))
        for t in [t for t in thresholds if t[0] == d]:
            write_raster(os.path.join(target, "Anzahl_%dh_%d_%s.asc" % (d, t[1], names)),
                         np.where(best[d] > 0, events[t], -1))


if __name__ == "__main__":
    main()
