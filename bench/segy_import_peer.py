"""The peer of bench/segy_import_peer.sh, with python3-segyio and NumPy.

  make FILE NIL NXL NS   writes a post-stack cube (IBM float, inline-sorted)
  read FILE OUT          segyio.tools.cube, then the same grid file the batch
                         tool's import writes: header, value range, the values
                         in its node order (X = inline, Y = reversed samples,
                         Z = crossline)
"""
import os
import struct
import sys
import time

import numpy as np
import segyio


def make(path, nil, nxl, ns):
    spec = segyio.spec()
    spec.ilines = list(range(1, nil + 1))
    spec.xlines = list(range(100, 100 + nxl))
    spec.samples = list(range(ns))
    spec.format = 1
    spec.sorting = 2
    t = np.linspace(0, 40, ns, dtype=np.float32)
    with segyio.create(path, spec) as f:
        tr = 0
        for il in spec.ilines:
            for xl in spec.xlines:
                f.header[tr] = {segyio.su.iline: il, segyio.su.xline: xl, segyio.su.dt: 2000}
                f.trace[tr] = np.sin(t + 0.01 * il) * np.cos(0.02 * xl) * 100
                tr += 1
        f.bin.update(hdt=2000)


def read(path, out):
    start = time.perf_counter()
    with segyio.open(path) as f:
        cube = segyio.tools.cube(f)  # [inline, crossline, sample]
        ils, xls, samples = f.ilines, f.xlines, f.samples
    values = np.ascontiguousarray(np.transpose(cube, (1, 2, 0))[:, ::-1, :], dtype="<f4")
    nz, ny, nx = values.shape
    with open(out, "wb") as g:
        g.write(b"DSGD" + struct.pack("<3i", nx, ny, nz))
        g.write(struct.pack("<8d", ils[0], ils[-1], 0.0 - samples[-1], 0.0 - samples[0], xls[0], xls[-1],
                            float(values.min()), float(values.max())))
        values.tofile(g)
        # As durable as ours: the batch tool's grid file reaches the disk before it is named.
        g.flush()
        os.fsync(g.fileno())
    print("%.3f" % (time.perf_counter() - start))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    else:
        read(sys.argv[2], sys.argv[3])
