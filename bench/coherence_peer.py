"""Peer of bench_coherence: the eigenstructure coherence of the same volume
(window shape 0, width 3: 5 traces of 7 samples) with NumPy. For every node
the 7 x 7 window matrix M = sum_k x_k x_k^T is built, then numpy.linalg.eigvalsh
runs batched over all of them (timed on its own, the matrices being built
beforehand, slab by slab to bound the memory); the result is the largest
eigenvalue over the sum. Checks that ours agrees, then runs ours in the same
run and prints the ratios.

usage: coherence_peer.py DIR N BENCH
  DIR    holds volume.f32 and eigen.f32 (bench_coherence --dump=DIR)
  BENCH  the bench_coherence program
Run it with Debian's /usr/bin/python3 (python3-numpy).
"""
import json
import subprocess
import sys
import time

import numpy as np

W = 3
S = 2 * W + 1
OFFSETS = [(0, 0), (0, 1), (0, -1), (1, 0), (-1, 0)]  # (dx, dy)
SLAB = 8


def window_matrices(vol, z0, z1):
    """M for every node of layers z0 .. z1 - 1 (x, y from 1 to n - 2)."""
    n = vol.shape[0]
    traces = []
    for dx, dy in OFFSETS:
        # Sample t of the trace is the value at z + W - t.
        samples = [vol[z0 + W - t:z1 + W - t, 1 + dy:n - 1 + dy, 1 + dx:n - 1 + dx] for t in range(S)]
        traces.append(np.stack(samples, axis=-1).astype(np.float64))
    x = np.stack(traces, axis=-2)  # (z, y, x, trace, sample)
    return np.einsum("...ki,...kj->...ij", x, x)


def main():
    work, n, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    vol = np.fromfile(work + "/volume.f32", dtype=np.float32).reshape(n, n, n)  # (z, y, x)
    ours = np.fromfile(work + "/eigen.f32", dtype=np.float32).reshape(n, n, n)

    eig_seconds = 0.0
    build_seconds = 0.0
    worst = 0.0
    for z0 in range(W, n - W, SLAB):
        z1 = min(z0 + SLAB, n - W)
        t0 = time.perf_counter()
        m = window_matrices(vol, z0, z1)
        t1 = time.perf_counter()
        lam = np.linalg.eigvalsh(m)
        t2 = time.perf_counter()
        build_seconds += t1 - t0
        eig_seconds += t2 - t1
        trace = lam.sum(axis=-1)
        result = np.where(trace > 0, lam[..., -1] / np.where(trace > 0, trace, 1), 0.0)
        mine = ours[z0:z1, 1:n - 1, 1:n - 1]
        worst = max(worst, float(np.max(np.abs(mine - result))))
    nodes = (n - 2 * W) * (n - 2) * (n - 2)
    print("NumPy eigvalsh over %d window matrices of %d x %d: %.3f s (building them: %.3f s)"
          % (nodes, S, S, eig_seconds, build_seconds))
    print("largest difference from ours: %.2e" % worst)
    if worst > 1e-5:
        print("coherence_peer: our results differ from NumPy's", file=sys.stderr)
        sys.exit(1)

    run = subprocess.run([bench, "--benchmark_format=json", "--benchmark_filter=^BM_(Eigenstructure|CrossCorrelation|Similarity)"],
                         check=True, capture_output=True, text=True)
    times = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            times[b["run_name"].split("/")[0]] = b["real_time"] * scale
    for name in ("BM_Eigenstructure", "BM_Eigenstructure_OneThread", "BM_CrossCorrelation", "BM_Similarity"):
        print("%-28s %.3f s" % (name, times[name]))
    for name in ("BM_Eigenstructure", "BM_Eigenstructure_OneThread"):
        print("eigenstructure: NumPy eigvalsh / %s = %.2f  (target: >= 5)" % (name, eig_seconds / times[name]))


if __name__ == "__main__":
    main()
