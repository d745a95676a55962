"""The 27-point low-pass file to file, SciPy's side: reads a grid file with
NumPy, runs scipy.ndimage.uniform_filter (size 3) over z-slabs with a halo of
one plane, spread over THREADS threads, and writes the values back as a grid
file, flushed to the disk as our saves are. Prints the seconds it took."""
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy import ndimage


def main():
    src, dst, threads = sys.argv[1], sys.argv[2], int(sys.argv[3])
    t0 = time.perf_counter()
    with open(src, "rb") as f:
        head = f.read(80)
        nx, ny, nz = np.frombuffer(head, "<i4", 3, 4)
        values = np.fromfile(f, "<f4").reshape(nz, ny, nx)
    out = np.empty_like(values)
    bounds = np.linspace(0, nz, threads + 1).astype(int)

    def slab(t):
        a, b = bounds[t], bounds[t + 1]
        lo, hi = max(0, a - 1), min(nz, b + 1)
        part = ndimage.uniform_filter(values[lo:hi], size=3, mode="nearest")
        out[a:b] = part[a - lo:a - lo + (b - a)]

    with ThreadPoolExecutor(threads) as pool:
        list(pool.map(slab, range(threads)))
    with open(dst, "wb") as f:
        f.write(head)
        out.tofile(f)
        f.flush()
        os.fsync(f.fileno())  # as our saves do: the file is on the disk before it counts as written
    print("%.3f" % (time.perf_counter() - t0))


if __name__ == "__main__":
    main()
