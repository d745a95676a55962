"""Peer of bench_gridding: the same gridding of the same points in NumPy and
SciPy, timed, then ours in the same run, and the ratios ours / peer.

usage: gridding_peer.py DIR BENCH
  DIR    idw_points.f32 and rbf_points.f32 (x, y, z, v float32 per point) and our
         grids idw_grid.f32, rbf_grid.f32 (bench_gridding --dump=DIR)
  BENCH  the bench_gridding program
Run it with Debian's /usr/bin/python3 (python3-numpy, python3-scipy).
"""
import json
import subprocess
import sys
import time
import warnings

import numpy as np
import scipy
from scipy.interpolate import RBFInterpolator

EXTENT = 1000.0
IDW_NODES = 64
RBF_NODES = 32


def nodes(n):
    """Node positions xMin + i*dx, x fastest, then y, then z."""
    axis = np.arange(n) * (EXTENT / (n - 1))
    z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
    return x.ravel(), y.ravel(), z.ravel()


def numpy_idw(points, n, chunk=32):
    """sum(v/r^2) / sum(1/r^2) over all points for every node (r^2 = 0 counts
    as 1e-11), in float64, a block of nodes at a time."""
    x, y, z, v = (points[:, i].astype(np.float64) for i in range(4))
    X, Y, Z = nodes(n)
    out = np.empty(X.size)
    for s in range(0, X.size, chunk):
        d2 = np.square(Z[s:s + chunk, None] - z)
        d2 += np.square(Y[s:s + chunk, None] - y)
        d2 += np.square(X[s:s + chunk, None] - x)
        d2[d2 == 0] = 1e-11
        np.reciprocal(d2, out=d2)
        out[s:s + chunk] = (d2 @ v) / d2.sum(axis=1)
    return out


def scipy_rbf(points, n):
    """The multiquadric sqrt(r^2 + 2.5e-7): SciPy's -sqrt(1 + (eps r)^2) with
    eps = 2000 is the same kernel times -2000; no added polynomial, as ours."""
    P = points[:, :3].astype(np.float64)
    v = points[:, 3].astype(np.float64)
    X, Y, Z = nodes(n)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        f = RBFInterpolator(P, v, kernel="multiquadric", epsilon=2000.0, degree=-1)
        return f(np.column_stack([X, Y, Z]))


def timed(fn, *args):
    t0 = time.perf_counter()
    result = fn(*args)
    return time.perf_counter() - t0, result


def ours(bench):
    # The kernels that have a peer here (the blocked method has none).
    run = subprocess.run([bench, "--benchmark_format=json", "--benchmark_filter=^BM_(GlobalIdw|RadialBasis)(OneThread)?/"],
                         check=True, capture_output=True, text=True)
    result, threads = {}, {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            name = b["run_name"].split("/")[0]
            result[name] = b["real_time"] * scale
            threads[name] = int(b.get("threads", 1))
    return result, threads


def main():
    work, bench = sys.argv[1], sys.argv[2]
    idw_points = np.fromfile(work + "/idw_points.f32", dtype="<f4").reshape(-1, 4)
    rbf_points = np.fromfile(work + "/rbf_points.f32", dtype="<f4").reshape(-1, 4)
    idw_ours = np.fromfile(work + "/idw_grid.f32", dtype="<f4")
    rbf_ours = np.fromfile(work + "/rbf_grid.f32", dtype="<f4")

    idw_peer, idw_grid = timed(numpy_idw, idw_points, IDW_NODES)
    print("NumPy %s global weighting, %d points onto %d^3 nodes: %.3f s (max |ours - NumPy| = %.2e)"
          % (np.__version__, len(idw_points), IDW_NODES, idw_peer, np.abs(idw_grid - idw_ours).max()))
    rbf_peer, rbf_grid = timed(scipy_rbf, rbf_points, RBF_NODES)
    print("SciPy %s RBFInterpolator, multiquadric, %d points onto %d^3 nodes: %.3f s "
          "(max |ours - SciPy| = %.2e, values %.2f .. %.2f)"
          % (scipy.__version__, len(rbf_points), RBF_NODES, rbf_peer, np.abs(rbf_grid - rbf_ours).max(),
             rbf_grid.min(), rbf_grid.max()))

    t, threads = ours(bench)
    for name in ("BM_GlobalIdw", "BM_GlobalIdwOneThread"):
        if name in t:
            print("%s: %.3f s; ours / NumPy = %.3f  (target: <= 0.2, at least 5x faster)"
                  % (name, t[name], t[name] / idw_peer))
    for name in ("BM_RadialBasis", "BM_RadialBasisOneThread"):
        if name in t:
            target = "  (target on one thread: <= 0.5)" if name.endswith("OneThread") else ""
            print("%s (%d thread%s): %.3f s; ours / SciPy = %.3f%s"
                  % (name, threads[name], "" if threads[name] == 1 else "s", t[name], t[name] / rbf_peer, target))
    if "BM_RadialBasis" in t and "BM_RadialBasisOneThread" in t:
        n = threads["BM_RadialBasis"]
        speedup = t["BM_RadialBasisOneThread"] / t["BM_RadialBasis"]
        print("radial basis speed-up, 1 -> %d threads: %.2fx, %.0f %% of ideal  (target: >= 60 %%)"
              % (n, speedup, 100 * speedup / n))


if __name__ == "__main__":
    main()
