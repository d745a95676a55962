"""Peers of the large-volume benchmarks, each run in its own process so that
its peak memory can be taken (bench/large_volume_peer.sh).

usage: large_volume_peer.py surfaces GRID     NumPy reads and classifies the grid
                                              (25 classes spread over its value range,
                                              one byte per node, in blocks), then VTK's
                                              vtkDiscreteFlyingEdges3D builds every
                                              class's surface; prints the seconds
       large_volume_peer.py points FILE       pandas.read_csv (C engine) parses the point
                                              file into four float columns; prints the seconds
Run it with Debian's /usr/bin/python3 (python3-vtk9, python3-numpy, python3-pandas).
"""
import sys
import time


def surfaces(path):
    import vtk
    from vtkmodules.util import numpy_support

    from grid_classes import CLASSES, read_classified

    t0 = time.perf_counter()
    labels, nx, ny, nz = read_classified(path)
    t1 = time.perf_counter()

    image = vtk.vtkImageData()
    image.SetDimensions(nx, ny, nz)
    image.SetSpacing(1.0, 1.0, 1.0)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(labels, deep=False, array_type=vtk.VTK_UNSIGNED_CHAR))
    flying = vtk.vtkDiscreteFlyingEdges3D()
    flying.SetInputData(image)
    for c in range(CLASSES):
        flying.SetValue(c, c)
    flying.ComputeNormalsOn()  # ours gives every vertex a normal too
    flying.Update()
    out = flying.GetOutput()
    t2 = time.perf_counter()
    print("%.3f %.3f %d %d" % (t2 - t0, t1 - t0, out.GetNumberOfPoints(), out.GetNumberOfPolys()))


def points(path):
    import pandas

    t0 = time.perf_counter()
    frame = pandas.read_csv(path, sep=" ", header=0, engine="c",
                            dtype={"x": "float32", "y": "float32", "z": "float32", "value": "float32"})
    t1 = time.perf_counter()
    print("%.3f %d" % (t1 - t0, len(frame)))


if __name__ == "__main__":
    {"surfaces": surfaces, "points": points}[sys.argv[1]](sys.argv[2])
