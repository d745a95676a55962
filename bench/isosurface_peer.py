"""Peer of bench_isosurface: the surfaces of all 25 classes of the same label
volume with VTK's discrete flying edges, timed, then ours on the same labels in
the same run, and the ratio ours / VTK.

usage: isosurface_peer.py LABELS N BENCH
  LABELS  N*N*N bytes, one class per node, x fastest (bench_isosurface --dump-labels)
  BENCH   the bench_isosurface program
Run it with Debian's /usr/bin/python3 (python3-vtk9, python3-numpy).
"""
import json
import statistics
import subprocess
import sys
import time

import numpy as np
import vtk
from vtkmodules.util import numpy_support

CLASSES = 25
REPEATS = 3


def vtk_seconds(labels, n, threads):
    vtk.vtkSMPTools.Initialize(threads)
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    image.SetSpacing(1.0, 1.0, 1.0)
    scalars = numpy_support.numpy_to_vtk(labels, deep=True, array_type=vtk.VTK_UNSIGNED_CHAR)
    image.GetPointData().SetScalars(scalars)
    surfaces = vtk.vtkDiscreteFlyingEdges3D()
    surfaces.SetInputData(image)
    for c in range(CLASSES):
        surfaces.SetValue(c, c)
    surfaces.ComputeNormalsOn()  # ours gives every vertex a normal too
    times = []
    for _ in range(REPEATS):
        surfaces.Modified()
        t0 = time.perf_counter()
        surfaces.Update()
        times.append(time.perf_counter() - t0)
    out = surfaces.GetOutput()
    return statistics.median(times), out.GetNumberOfPoints(), out.GetNumberOfPolys()


def ours_seconds(bench, labels_path):
    run = subprocess.run([bench, "--labels=" + labels_path, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True)
    result = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            result[b["run_name"].split("/")[0]] = (b["real_time"] * scale, b.get("polygons", 0), b.get("vertices", 0))
    return result


def main():
    labels_path, n, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    labels = np.fromfile(labels_path, dtype=np.uint8)
    if labels.size != n * n * n:
        sys.exit("isosurface_peer: %s holds %d bytes, not %d" % (labels_path, labels.size, n ** 3))
    threads = vtk.vtkSMPTools.GetEstimatedNumberOfThreads()
    backend = vtk.vtkSMPTools.GetBackend()

    vtk_all, points, triangles = vtk_seconds(labels, n, threads)
    print("VTK %s discrete flying edges, %d labels, %s backend, %d threads: %.3f s "
          "(%d points, %d triangles)" % (vtk.vtkVersion.GetVTKVersion(), CLASSES, backend, threads,
                                         vtk_all, points, triangles))
    vtk_one, _, _ = vtk_seconds(labels, n, 1)
    print("VTK, 1 thread: %.3f s" % vtk_one)

    ours = ours_seconds(bench, labels_path)
    all_threads = ours.get("BM_Isosurfaces")
    one_thread = ours.get("BM_IsosurfacesOneThread")
    if all_threads:
        print("ours: %.3f s (%d polygons, %d vertices)" % all_threads)
        print("isosurfaces %d^3, %d classes: ours / VTK = %.2f  (target: <= 1.0)"
              % (n, CLASSES, all_threads[0] / vtk_all))
    if one_thread:
        print("ours, 1 thread: %.3f s; ours / VTK, both on 1 thread = %.2f"
              % (one_thread[0], one_thread[0] / vtk_one))


if __name__ == "__main__":
    main()
