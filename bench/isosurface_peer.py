"""Peers of the isosurface benchmarks (bench/isosurface_peer.sh).

usage: isosurface_peer.py kernel LABELS N BENCH
         The surfaces of all 25 classes of a label volume (N*N*N bytes, one class
         per node, x fastest, as bench_isosurface --dump-labels writes it) with
         VTK's discrete flying edges, timed on all threads VTK sees and on one,
         then ours (bench_isosurface --labels) on the same labels, and the ratios.
       isosurface_peer.py file GRID THREADS
         File to surfaces, the peer of `voxmira-cli isosurface GRID --stats`:
         NumPy reads the grid file and classifies it (25 classes spread over its
         value range, one byte per node, in blocks spread over THREADS threads),
         then VTK's vtkDiscreteFlyingEdges3D builds every class's surface on
         THREADS threads. Prints the seconds from opening the file to the last
         surface (starting Python and importing NumPy and VTK left out), the
         points and the triangles.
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

from grid_classes import CLASSES, read_classified

REPEATS = 3


def flying_edges(image, threads):
    vtk.vtkSMPTools.Initialize(threads)
    surfaces = vtk.vtkDiscreteFlyingEdges3D()
    surfaces.SetInputData(image)
    for c in range(CLASSES):
        surfaces.SetValue(c, c)
    surfaces.ComputeNormalsOn()  # ours gives every vertex a normal too
    return surfaces


def label_image(labels, nx, ny, nz):
    image = vtk.vtkImageData()
    image.SetDimensions(nx, ny, nz)
    image.SetSpacing(1.0, 1.0, 1.0)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(labels, deep=False, array_type=vtk.VTK_UNSIGNED_CHAR))
    return image


def vtk_seconds(labels, n, threads):
    image = label_image(labels, n, n, n)
    surfaces = flying_edges(image, threads)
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


def kernel(labels_path, n, bench):
    n = int(n)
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
        print("isosurface kernel %d^3, %d classes, %d threads: ours / VTK = %.2f  (target: <= 1.0)"
              % (n, CLASSES, threads, all_threads[0] / vtk_all))
    if one_thread:
        print("ours, 1 thread: %.3f s; ours / VTK, both on 1 thread = %.2f"
              % (one_thread[0], one_thread[0] / vtk_one))


def whole_file(path, threads):
    threads = int(threads)
    t0 = time.perf_counter()
    labels, nx, ny, nz = read_classified(path, threads)
    surfaces = flying_edges(label_image(labels, nx, ny, nz), threads)
    surfaces.Update()
    out = surfaces.GetOutput()
    t1 = time.perf_counter()
    print("%.3f %d %d" % (t1 - t0, out.GetNumberOfPoints(), out.GetNumberOfPolys()))


if __name__ == "__main__":
    modes = {"kernel": kernel, "file": whole_file}
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    modes[sys.argv[1]](*sys.argv[2:])
