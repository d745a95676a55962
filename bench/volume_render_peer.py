"""Direct volume rendering frames of a grid file with VTK's fixed-point CPU
ray caster, set up as our frames are: an 800 x 800 picture, the colour
classes of the file's value range as a piecewise-constant transfer function,
the middle third of the classes transparent, the others with the given
opacity per node spacing, 12 frames turning by 10 degrees, the first frame
outside the timing. Prints one JSON line like bench_raycast's."""
import json
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def main():
    path, opacity, threads, values = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), json.loads(sys.argv[4])
    with open(path, "rb") as f:
        head = f.read(80)
    nx, ny, nz = np.frombuffer(head, "<i4", 3, 4)
    data = np.fromfile(path, "<f4", offset=80).reshape(nz, ny, nx)
    image = vtk.vtkImageData()
    image.SetDimensions(int(nx), int(ny), int(nz))
    sp = 2.0 / (max(nx, ny, nz) - 1)
    image.SetSpacing(2.0 / (nx - 1), 2.0 / (ny - 1), 2.0 / (nz - 1))
    image.SetOrigin(-1, -1, -1)
    arr = numpy_support.numpy_to_vtk(data.ravel(), deep=False, array_type=vtk.VTK_FLOAT)
    image.GetPointData().SetScalars(arr)

    color = vtk.vtkColorTransferFunction()
    alpha = vtk.vtkPiecewiseFunction()
    n = len(values)
    for c, v in enumerate(values):
        hi = values[c + 1] if c + 1 < n else v + 1e-6
        rgb = (c / max(1, n - 1), 1 - c / max(1, n - 1), 0.5)
        a = 0.0 if n // 3 <= c < 2 * n // 3 else opacity
        for x in (v, hi - 1e-7 * (abs(hi) + 1)):
            color.AddRGBPoint(x, *rgb)
            alpha.AddPoint(x, a)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(color)
    prop.SetScalarOpacity(alpha)
    prop.SetScalarOpacityUnitDistance(sp)
    prop.SetInterpolationTypeToLinear()
    prop.ShadeOff()

    mapper = vtk.vtkFixedPointVolumeRayCastMapper()
    mapper.SetInputData(image)
    mapper.SetNumberOfThreads(threads)
    mapper.SetSampleDistance(sp)
    mapper.SetAutoAdjustSampleDistances(0)
    volume = vtk.vtkVolume()
    volume.SetMapper(mapper)
    volume.SetProperty(prop)

    ren = vtk.vtkRenderer()
    ren.AddVolume(volume)
    win = vtk.vtkRenderWindow()
    win.SetOffScreenRendering(1)
    win.AddRenderer(ren)
    win.SetSize(800, 800)
    cam = ren.GetActiveCamera()
    cam.SetPosition(-2.5, 5, 5)
    cam.SetFocalPoint(0, 0, 0)
    cam.SetViewAngle(60)
    win.Render()
    frames = 12
    t0 = time.perf_counter()
    for f in range(frames):
        volume.SetOrientation(20, 10 * f, 0)
        win.Render()
    ms = (time.perf_counter() - t0) * 1000 / frames
    print(json.dumps({"threads": threads, "msPerFrame": round(ms, 1)}))


if __name__ == "__main__":
    main()
