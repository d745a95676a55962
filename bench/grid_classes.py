"""The peers' reading of a grid file into one class byte per node: CLASSES
classes spread evenly over the header's value range, 255 for a blank or a
value above it, classified in blocks (on `threads` threads when more than one)."""
import struct
from concurrent.futures import ThreadPoolExecutor

import numpy as np

CLASSES = 25


def read_classified(path, threads=1):
    """Returns (labels, nx, ny, nz) of the grid file at `path`."""
    with open(path, "rb") as f:
        head = f.read(80)
    nx, ny, nz = struct.unpack("<3i", head[4:16])
    lo, hi = struct.unpack("<2d", head[64:80])
    values = np.fromfile(path, dtype="<f4", offset=80, count=nx * ny * nz)
    scale = (lo + (hi - lo) * np.arange(CLASSES) / (CLASSES - 1)).astype(np.float32)
    labels = np.empty(values.size, dtype=np.uint8)
    block = 1 << 22

    def classify(a):
        v = values[a:a + block]
        c = np.searchsorted(scale, v, side="right") - 1
        c[(v > hi) | (v >= 1e10) | (c < 0)] = 255
        c[v < lo] = 0
        labels[a:a + block] = c

    starts = range(0, values.size, block)
    if threads > 1:
        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(classify, starts))
    else:
        for a in starts:
            classify(a)
    return labels, nx, ny, nz
