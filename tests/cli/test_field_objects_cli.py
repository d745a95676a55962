"""The field's files as scene objects and meshes out, checked against the
field's own libraries: isosurfaces written as PLY, OBJ, STL and TSurf and
read back by VTK's readers; rasters written by GDAL in six formats read with
the values and extents GDAL reports; LAS 2.0 and 3.0 logs, wrapped and not,
with NULLs; GOCAD TSurf surfaces of several parts; GOCAD wells and deviation
surveys; damaged files refused.

Runs with Debian's Python, which has VTK (python3-vtk9) and GDAL (python3-gdal)."""
import json
import math
import os
import re
import struct
import subprocess
import tempfile
import unittest

import numpy as np
import vtk
from osgeo import gdal

from gridfiles import write_grid

CLI = os.environ.get("VOXCLI", "voxmira-cli")
gdal.UseExceptions()


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")


def ok_json(test, *args):
    rc, out, err = run(*args)
    test.assertEqual(rc, 0, err)
    return json.loads(out)


def well(test, *args):
    return ok_json(test, "welllog", *args, "--details")


def refused(test, *args):
    rc, out, err = run(*args)
    test.assertEqual(rc, 1, out + err)
    test.assertTrue(err.strip(), "a refusal without a message")
    return err


def polydata(path):
    ext = os.path.splitext(path)[1]
    r = {".ply": vtk.vtkPLYReader, ".obj": vtk.vtkOBJReader, ".stl": vtk.vtkSTLReader}[ext]()
    r.SetFileName(path)
    r.Update()
    return r.GetOutput()


def triangulated_area(pd):
    t = vtk.vtkTriangleFilter()
    t.SetInputData(pd)
    t.Update()
    m = vtk.vtkMassProperties()
    m.SetInputData(t.GetOutput())
    m.Update()
    return t.GetOutput().GetNumberOfCells(), m.GetSurfaceArea()


class MeshExport(unittest.TestCase):
    """A small volume with an ore body and beds: several classes, each closed
    at the grid's border, so quads, triangles and shared vertices all occur."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.tmp.name
        cls.counts = (14, 11, 9)
        cls.ext = (1000.0, 1130.0, -200.0, 0.0, 5000.0, 5080.0)  # spacings 10, 20, 10
        nx, ny, nz = cls.counts
        values = []
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    r = math.hypot(i - 6.5, j - 5, k - 4)
                    values.append(3.0 if r < 3 else 1.0 + 0.15 * j + 0.05 * i)
        cls.grid = os.path.join(d, "g.grd")
        write_grid(cls.grid, cls.counts, cls.ext + (min(values), max(values)), values)
        cls.stats = ok_json(cls(), "isosurface", cls.grid, "--stats")
        cls.files = {}
        for ext in ("wrl", "ply", "obj", "stl", "ts"):
            path = os.path.join(d, "iso." + ext)
            rc, _, err = run("isosurface", cls.grid, "--out", path)
            assert rc == 0, err
            cls.files[ext] = path

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def vrml_polygons(self):
        with open(self.files["wrl"]) as f:
            return f.read().count(",-1\n")

    def test_vtk_reads_every_polygon_of_the_vrml_world_with_shared_vertices(self):
        polygons = sum(m["polygons"] for m in self.stats)
        self.assertEqual(polygons, self.vrml_polygons())
        shared = sum(m["shared"] for m in self.stats)
        triangles = sum(m["vertices"] - 2 * m["polygons"] for m in self.stats)  # a quad makes two
        for ext in ("ply", "obj"):
            pd = polydata(self.files[ext])
            self.assertEqual(pd.GetNumberOfCells(), polygons, ext)
            self.assertEqual(pd.GetNumberOfPoints(), shared, ext)
        stl = polydata(self.files["stl"])
        self.assertEqual(stl.GetNumberOfCells(), triangles)
        self.assertEqual(triangulated_area(polydata(self.files["ply"]))[0], triangles)

    def test_world_units_inside_the_volume_and_equal_areas(self):
        # Each class's surface closes half a spacing outside the outermost nodes.
        lo = [self.ext[0] - 5, self.ext[2] - 10, self.ext[4] - 5]
        hi = [self.ext[1] + 5, self.ext[3] + 10, self.ext[5] + 5]
        areas = []
        for ext in ("ply", "obj", "stl"):
            pd = polydata(self.files[ext])
            b = pd.GetBounds()
            for axis in range(3):
                self.assertGreaterEqual(b[2 * axis], lo[axis] - 1e-3, ext)
                self.assertLessEqual(b[2 * axis + 1], hi[axis] + 1e-3, ext)
            # The proportions of the volume, not VRML's -1..1 cube.
            self.assertGreater(b[1] - b[0], 100)
            self.assertGreater(b[3] - b[2], 150)
            areas.append(triangulated_area(pd)[1])
        self.assertGreater(areas[0], 1000)
        for a in areas[1:]:
            self.assertAlmostEqual(a / areas[0], 1.0, places=6)

    def test_colours_per_vertex_and_a_material_per_class(self):
        pd = polydata(self.files["ply"])
        rgb = pd.GetPointData().GetScalars()
        self.assertIsNotNone(rgb)
        self.assertEqual(rgb.GetNumberOfComponents(), 3)
        colours = {tuple(int(c) for c in rgb.GetTuple3(i)) for i in range(rgb.GetNumberOfTuples())}
        self.assertEqual(len(colours), len(self.stats))
        with open(self.files["obj"]) as f:
            obj = f.read()
        with open(self.files["obj"][:-3] + "mtl") as f:
            mtl = f.read()
        classes = ["class_%d" % m["class"] for m in self.stats]
        self.assertEqual(re.findall(r"^usemtl (\S+)", obj, re.M), classes)
        self.assertEqual(re.findall(r"^newmtl (\S+)", mtl, re.M), classes)
        self.assertIn("mtllib iso.mtl", obj)

    def test_tsurf_one_part_per_class_read_back_as_a_surface(self):
        t = ok_json(self, "tsurf", self.files["ts"])
        self.assertEqual(t["parts"], len(self.stats))
        self.assertEqual(t["triangles"], polydata(self.files["stl"]).GetNumberOfCells())
        # GOCAD's Z is the volume's y (up), its Y the volume's z (north).
        b = t["bounds"]
        self.assertGreaterEqual(b[2], self.ext[4] - 5 - 1e-6)
        self.assertLessEqual(b[3], self.ext[5] + 5 + 1e-6)
        self.assertGreaterEqual(b[4], self.ext[2] - 10 - 1e-6)
        self.assertLessEqual(b[5], self.ext[3] + 10 + 1e-6)

    def test_one_class_alone(self):
        m = self.stats[1]
        path = os.path.join(self.tmp.name, "one.ply")
        rc, _, err = run("isosurface", self.grid, "--out", path, "--class", str(m["class"]))
        self.assertEqual(rc, 0, err)
        pd = polydata(path)
        self.assertEqual(pd.GetNumberOfCells(), m["polygons"])
        self.assertEqual(pd.GetNumberOfPoints(), m["shared"])
        refused(self, "isosurface", self.grid, "--out", path.replace("one", "none"), "--class", "999")
        self.assertFalse(os.path.exists(path.replace("one", "none")))

    def test_bad_names_are_bad_usage(self):
        for args in (["--out", os.path.join(self.tmp.name, "x.xyz")],
                     ["--out", os.path.join(self.tmp.name, "x.wrl"), "--class", "1"],
                     ["--stats", "--class", "1"]):
            rc, _, _ = run("isosurface", self.grid, *args)
            self.assertEqual(rc, 2, args)

    def test_a_surface_object_as_a_mesh(self):
        d = self.tmp.name
        tif = os.path.join(d, "s.tif")
        a = np.arange(20, dtype=np.float32).reshape(4, 5)
        a[1, 2] = -1
        write_raster(tif, "GTiff", a, (0, 10, 0, 40, 0, -10), -1)
        out = os.path.join(d, "s.ply")
        rc, _, err = run("surface-mesh", tif, "--out", out)
        self.assertEqual(rc, 0, err)
        pd = polydata(out)
        self.assertEqual(pd.GetNumberOfCells(), 4 * 3 - 4)  # the four cells around the nodata node drop out
        self.assertEqual(pd.GetNumberOfPoints(), 19)
        b = pd.GetBounds()  # x east, y the height, z north
        self.assertEqual((b[0], b[1], b[4], b[5]), (5, 45, 5, 35))
        self.assertEqual((b[2], b[3]), (0, 19))


def write_raster(path, driver, array, gt, nodata=None, bands=None):
    """Writes array (row 0 the raster's first line) through GDAL's MEM driver and CreateCopy."""
    arrays = bands or [array]
    rows, cols = arrays[0].shape
    mem = gdal.GetDriverByName("MEM").Create("", cols, rows, len(arrays), gdal.GDT_Float32)
    mem.SetGeoTransform(gt)
    for b, a in enumerate(arrays, 1):
        band = mem.GetRasterBand(b)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        band.WriteArray(a)
    gdal.GetDriverByName(driver).CreateCopy(path, mem)
    mem = None


class Rasters(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def test_six_formats_read_as_gdal_reports_them(self):
        rows, cols = 6, 7
        a = np.array([[100.0 + 3.25 * i - 1.5 * j + 0.125 * i * j for i in range(cols)] for j in range(rows)],
                     dtype=np.float32)
        gt = (452000.0, 25.0, 0.0, 4301000.0, 0.0, -25.0)
        cases = [("GTiff", "tif", -9999.0), ("AAIGrid", "asc", -9999.0), ("ZMap", "dat", -9999.0),
                 ("GSAG", "grd", None), ("GSBG", "grd", None), ("GS7BG", "grd", None)]
        for driver, ext, nodata in cases:
            with self.subTest(driver=driver):
                arr = a.copy()
                arr[1, 2] = nodata if nodata is not None else 1.70141e38
                path = self.path(driver + "." + ext)
                write_raster(path, driver, arr, gt, nodata if nodata is not None else 1.70141e38)
                # What GDAL itself reads back from the written file.
                ds = gdal.Open(path)
                g = ds.GetGeoTransform()
                band = ds.GetRasterBand(1)
                values = band.ReadAsArray().astype(np.float64)
                nd = band.GetNoDataValue()
                xs = [g[0] + (i + 0.5) * g[1] for i in range(ds.RasterXSize)]
                ys = [g[3] + (j + 0.5) * g[5] for j in range(ds.RasterYSize)]
                got = ok_json(self, "surfer", path, "--values")
                self.assertEqual((got["nCol"], got["nRow"]), (ds.RasterXSize, ds.RasterYSize))
                for k, want in (("xMin", min(xs)), ("xMax", max(xs)), ("yMin", min(ys)), ("yMax", max(ys)),
                                ("dx", abs(g[1])), ("dy", abs(g[5]))):
                    self.assertAlmostEqual(got[k], want, delta=1e-6 * max(1.0, abs(want)), msg=k)
                # Our rows run from the smallest y: GDAL's last line first.
                expect = values[::-1] if g[5] < 0 else values
                blank = 0
                for j in range(ds.RasterYSize):
                    for i in range(ds.RasterXSize):
                        v = expect[j, i]
                        if (nd is not None and v == nd) or v > 1e10 or math.isnan(v):
                            self.assertIsNone(got["values"][j][i], (i, j))
                            blank += 1
                        else:
                            self.assertAlmostEqual(got["values"][j][i], v, delta=1e-9 * max(1.0, abs(v)))
                self.assertEqual(got["blank"], blank)
                self.assertEqual(blank, 1)
                finite = [v for row in got["values"] for v in row if v is not None]
                self.assertEqual((got["min"], got["max"]), (min(finite), max(finite)))
                ds = None

    def test_band_choice(self):
        a = np.zeros((3, 4), dtype=np.float32)
        path = self.path("two.tif")
        write_raster(path, "GTiff", None, (0, 1, 0, 3, 0, -1), bands=[a + 1, a + 2])
        self.assertEqual(ok_json(self, "surfer", path)["max"], 1)
        self.assertEqual(ok_json(self, "surfer", path, "--band", "2")["max"], 2)
        self.assertIn("波段", refused(self, "surfer", path, "--band", "3"))
        self.assertEqual(run("surfer", path, "--band", "0")[0], 2)

    def test_refused_rasters(self):
        a = np.ones((4, 4), dtype=np.float32)
        rotated = self.path("rotated.tif")
        write_raster(rotated, "GTiff", a, (0, 10, 2, 0, 2, -10))
        self.assertIn("旋转", refused(self, "surfer", rotated))
        huge = self.path("huge.asc")
        with open(huge, "w") as f:
            f.write("ncols 1000000000\nnrows 1000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n")
        refused(self, "surfer", huge)
        # 10^10 pixels declared in a sparse file of a few megabytes: refused before any is read.
        sparse = self.path("sparse.tif")
        ds = gdal.GetDriverByName("GTiff").Create(sparse, 100000, 100000, 1, gdal.GDT_Byte,
                                                  ["SPARSE_OK=TRUE", "TILED=YES", "BIGTIFF=YES"])
        ds.SetGeoTransform((0, 1, 0, 0, 0, -1))
        ds = None
        self.assertIn("栅格太大", refused(self, "surfer", sparse))
        short = self.path("short.asc")
        with open(short, "w") as f:
            f.write("ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n5 6\n")
        refused(self, "surfer", short)
        text = self.path("text.dat")
        with open(text, "w") as f:
            f.write("depth value\n1 2\n")
        self.assertTrue(refused(self, "surfer", text).startswith("文件格式不正确！"))
        refused(self, "surfer", self.tmp.name)  # a directory
        refused(self, "surfer", "/vsicurl/http://localhost/x.tif")  # not a file: never opened

    def test_render_with_a_geotiff_surface_slice_and_terrain(self):
        d = self.tmp.name
        rc, _, err = run("demo", d)
        self.assertEqual(rc, 0, err)
        nx, nz = 60, 50
        terrain = self.path("terrain.tif")
        write_raster(terrain, "GTiff", np.full((nz, nx), 12.0, dtype=np.float32), (-5, 10, 0, 495, 0, -10))
        pic = self.path("scene.png")
        rc, _, err = run("render", os.path.join(d, "demo.grd"), "--out", pic, "--size", "200,200",
                         "--surface", os.path.join(d, "horizon.tif"), "--grid-slice", os.path.join(d, "horizon.tif"),
                         "--terrain", terrain, "--surface", os.path.join(d, "fault.ts"),
                         "--well", os.path.join(d, "well.las"), "--well", os.path.join(d, "wellpath.dev"))
        self.assertEqual(rc, 0, err)
        self.assertGreater(os.path.getsize(pic), 1000)
        # A terrain of another size than the volume's columns is refused as before.
        small = self.path("small.tif")
        write_raster(small, "GTiff", np.ones((3, 3), dtype=np.float32), (0, 1, 0, 3, 0, -1))
        refused(self, "render", os.path.join(d, "demo.grd"), "--out", pic, "--terrain", small)


LAS20 = """~VERSION INFORMATION
 VERS.                  2.0 :   CWLS LOG ASCII STANDARD -VERSION 2.0
 WRAP.                   NO :   ONE LINE PER DEPTH STEP
~WELL INFORMATION BLOCK
#MNEM.UNIT       DATA TYPE    INFORMATION
 STRT.M        1670.0000 :
 STOP.M        1669.0000 :
 STEP.M          -0.5000 :
 NULL.          -999.25 :
 COMP.     ANY OIL COMPANY INC. : COMPANY
 WELL.     AAAAA_2        : WELL
 X   .M    452100.5       : X
 Y   .M    4300975.25     : Y
 EKB .M    120.0          : KELLY BUSHING
~CURVE INFORMATION
 DEPT.M                   :  1  DEPTH
 DT  .US/M     60 520 32 00  :  2  SONIC TRANSIT TIME
 RHOB.K/M3     45 350 01 00  :  3  BULK DENSITY
 NPHI.V/V      42 890 00 00  :  4  NEUTRON POROSITY
~PARAMETER INFORMATION
 BHT .DEGC   35.5000 : BOTTOM HOLE TEMPERATURE
~Other
 Note: a comment section
~A  DEPTH     DT    RHOB     NPHI
1670.000   123.450 2550.000    0.450
1669.500   -999.25 2550.000    0.450
1669.000   123.450 -999.25    -999.25
"""

LAS20_WRAPPED = """~VERSION INFORMATION
 VERS.                  2.0 :   CWLS LOG ASCII STANDARD -VERSION 2.0
 WRAP.                  YES :   MULTIPLE LINES PER DEPTH STEP
~WELL INFORMATION BLOCK
 STRT.M        1670.0000 :
 STOP.M        1669.0000 :
 STEP.M          -0.5000 :
 NULL.          -999.25 :
 WELL.     AAAAA_2        : WELL
 X   .M    452100.5       : X
 Y   .M    4300975.25     : Y
 EKB .M    120.0          : KELLY BUSHING
~CURVE INFORMATION
 DEPT.M                   :  1  DEPTH
 DT  .US/M                :  2  SONIC TRANSIT TIME
 RHOB.K/M3                :  3  BULK DENSITY
 NPHI.V/V                 :  4  NEUTRON POROSITY
~A
1670.000
123.450 2550.000
0.450
1669.500
-999.25 2550.000 0.450
1669.000
123.450
-999.25 -999.25
"""

LAS30 = """~Version
VERS.   3.0 : CWLS LOG ASCII STANDARD -VERSION 3.0
WRAP.   NO  : ONE LINE PER DEPTH STEP
DLM .   COMMA : DELIMITING CHARACTER
~Well
STRT .M   1670.0 : First Index Value
STOP .M   1669.0 : Last Index Value
STEP .M   -0.5   : STEP
NULL .    -999.25 : NULL VALUE
WELL .    AAAAA_2 : WELL
LOC  .    452100.5 4300975.25 : LOCATION
EKB  .M   120.0 : KB ELEVATION
~Log_Parameter
BHT .DEGC   35.5 : Bottom Hole Temperature {F}
~Log_Definition
DEPT .M              : Depth {F}
DT   .US/M           : Sonic {F}
RHOB .K/M3           : Density {F}
NPHI .V/V            : Neutron {F}
~Log_Data | Log_Definition
1670.000, 123.450, 2550.000, 0.450
1669.500, -999.25, 2550.000, 0.450
1669.000, 123.450, -999.25, -999.25
"""


class WellLogs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_both_versions_wrapped_or_not_give_the_same_log(self):
        want = {"points": 3, "depthMin": 120 - 1670, "depthMax": 120 - 1669, "valueMin": 123.45,
                "valueMax": 123.45, "head": [452100.5, 4300975.25, 120], "well": "AAAAA_2", "curve": "DT",
                "path": False, "end": None}
        for name, text in (("v2.las", LAS20), ("wrapped.las", LAS20_WRAPPED), ("v3.las", LAS30)):
            with self.subTest(name=name):
                path = self.write(name, text)
                self.assertEqual(well(self, path), want)
                # Without --details, exactly the text log's figures.
                plain = ok_json(self, "welllog", path)
                self.assertEqual(plain, {k: want[k] for k in plain})
                self.assertEqual(set(plain), {"points", "depthMin", "depthMax", "valueMin", "valueMax", "head"})
                rhob = well(self, path, "--curve", "rhob")
                self.assertEqual((rhob["curve"], rhob["valueMin"], rhob["valueMax"]), ("RHOB", 2550, 2550))
                self.assertEqual(well(self, path, "--curve", "NPHI")["valueMax"], 0.45)
                self.assertIn("DT, RHOB, NPHI", refused(self, "welllog", path, "--curve", "GR"))

    def test_text_logs_read_as_before(self):
        path = self.write("w.dat", "pos,10,20,5\ndepth,value\n-1,2\n-3,4\n")
        got = well(self, path)
        self.assertEqual((got["points"], got["depthMin"], got["valueMax"], got["head"]), (2, -3, 4, [10, 20, 5]))
        self.assertEqual(run("welllog", path, "--curve", "GR")[0], 1)

    def test_damaged_logs_are_refused(self):
        cases = {
            "fewer values than curves": LAS20.replace("1669.500   -999.25 2550.000    0.450", "1669.500   -999.25 2550.000"),
            "more values than curves": LAS20.replace("0.450\n1669.000", "0.450 7\n1669.000"),
            "NULL everywhere": LAS20.replace("123.450", "-999.25"),
            "truncated in a wrapped row": LAS20_WRAPPED[:LAS20_WRAPPED.rindex("-999.25 -999.25")],
            "no data section": LAS20[:LAS20.index("~A")],
            "no curves": LAS20.replace("~CURVE INFORMATION", "~Z").replace(" DEPT.M", "").split("~A")[0] + "~A\n1 2\n",
            "not a version": LAS20.replace("VERS.                  2.0", "VERS.                  9.9"),
            "a depth that is not a number": LAS20.replace("1669.500   -999.25", "abc   -999.25"),
            "only a depth curve": LAS20.split("~CURVE")[0] + "~C\n DEPT.M : D\n~A\n1\n2\n",
        }
        for what, text in cases.items():
            with self.subTest(what=what):
                refused(self, "welllog", self.write("bad.las", text))
        msg = refused(self, "welllog", self.write("n.las", cases["NULL everywhere"]))
        self.assertIn("NULL", msg)
        msg = refused(self, "welllog", self.write("c.las", cases["fewer values than curves"]))
        self.assertIn("第26行", msg)

    def test_deviation_survey_by_minimum_curvature(self):
        # A quarter circle of radius 1000 m building towards the east: minimum
        # curvature is exact on circular arcs.
        lines = ["pos,500,800,100", "MD INC AZI"]
        arc = 1000 * math.pi / 2
        for k in range(31):
            md = arc * k / 30
            lines.append("%.6f %.9f 90" % (md, 90.0 * k / 30))
        path = self.write("arc.dev", "\n".join(lines) + "\n")
        got = well(self, path)
        self.assertTrue(got["path"])
        self.assertEqual(got["points"], 31)
        self.assertEqual(got["head"], [500, 800, 100])
        self.assertAlmostEqual(got["depthMin"], 100 - 1000, places=6)
        self.assertAlmostEqual(got["end"][0], 500 + 1000, places=6)
        self.assertAlmostEqual(got["end"][1], 800, places=6)
        # A LAS log following the path by measured depth.
        las = self.write("arc.las", LAS20.replace("1670.000", "%.6f" % arc).replace("1669.500", "0.000")
                         .replace("1669.000", "10.0"))
        got = well(self, las, "--path", path)
        self.assertTrue(got["path"])
        self.assertAlmostEqual(got["depthMin"], 100 - 1000, places=4)
        self.assertAlmostEqual(got["depthMax"], 100, places=6)
        for text in ("MD INC AZI\n0 0 0\n10 200 0\n", "MD INC AZI\n0 0 0\n10 5 0\n5 5 0\n", "MD INC AZI\n"):
            refused(self, "welllog", self.write("bad.dev", text))
        # Without a header line a survey is known by its name; a ".txt" of three columns stays a text log.
        plain = "\n".join(l for l in lines if not l.startswith(("pos", "MD"))) + "\n"
        self.assertTrue(well(self, self.write("plain.dev", plain))["path"])
        self.assertFalse(well(self, self.write("plain.txt", plain))["path"])

    def test_gocad_well_with_a_curve(self):
        wl = """GOCAD Well 1
HEADER {
name:W-7
}
WREF 1000 2000 50
PATH 0 50 0 0
PATH 100 -50 0 0
PATH 200 -140 30 40
WELL_CURVE
PROPERTY GR
REC 10 55
REC 150 -99999x
REC 190 75
END_CURVE
END
"""
        got = well(self, self.write("w.wl", wl))
        self.assertEqual((got["well"], got["curve"], got["points"]), ("W-7", "GR", 3))
        self.assertEqual(got["head"], [1000, 2000, 50])
        self.assertEqual((got["valueMin"], got["valueMax"]), (55, 75))
        self.assertAlmostEqual(got["depthMin"], -50 - 0.9 * 90, places=6)
        self.assertAlmostEqual(got["end"][0], 1000 + 27, places=6)
        refused(self, "welllog", self.write("bad.wl", wl.replace("PATH 200", "PATH 50")))
        refused(self, "welllog", self.write("bad.wl", wl.replace("WREF 1000 2000 50", "WREF 1000")))


TSURF = """GOCAD TSurf 1
HEADER {
name:horizon_a
*solid*color:0.2 0.4 0.6 1
}
GOCAD_ORIGINAL_COORDINATE_SYSTEM
NAME Default
ZPOSITIVE Depth
END_ORIGINAL_COORDINATE_SYSTEM
PROPERTIES amp
NO_DATA_VALUES -99999
TFACE
PVRTX 1 0 0 100 1.5
PVRTX 2 10 0 110 2.5
PVRTX 3 0 10 120 -99999
TRGL 1 2 3
TFACE
PVRTX 10 10 10 130 4.0
ATOM 11 2
TRGL 11 10 3
BSTONE 1
END
GOCAD TSurf 1
HEADER {name:second}
TFACE
VRTX 1 50 50 -200
VRTX 2 60 50 -200
VRTX 3 50 60 -210
TRGL 1 2 3
END
"""


class TSurfs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, text):
        path = os.path.join(self.tmp.name, "s.ts")
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_parts_objects_depth_and_properties(self):
        path = self.write(TSURF)
        got = ok_json(self, "tsurf", path)
        self.assertEqual((got["vertices"], got["triangles"], got["parts"]), (7, 3, 3))
        # ZPOSITIVE Depth turns the first object's Z over; the second is elevation.
        self.assertEqual(got["bounds"], [0, 60, 0, 60, -210, -100])
        self.assertEqual(got["color"], [51, 102, 153])
        amp = ok_json(self, "tsurf", path, "--property", "amp")
        self.assertEqual(amp["colorRange"], [1.5, 4.0])
        refused(self, "tsurf", path, "--property", "phase")
        out = os.path.join(self.tmp.name, "s.stl")
        self.assertEqual(run("surface-mesh", path, "--out", out)[0], 0)
        self.assertEqual(polydata(out).GetNumberOfCells(), 3)

    def test_damaged_surfaces_are_refused(self):
        cases = {
            "a triangle naming a missing vertex": TSURF.replace("TRGL 1 2 3\nTFACE", "TRGL 1 2 4\nTFACE"),
            "an atom naming a missing vertex": TSURF.replace("ATOM 11 2", "ATOM 11 99"),
            "a vertex number twice": TSURF.replace("PVRTX 2 10", "PVRTX 1 10"),
            "a coordinate that is not a number": TSURF.replace("PVRTX 2 10 0 110", "PVRTX 2 10 nan 110"),
            "truncated": TSURF[:TSURF.index("PVRTX 3") + 9],
            "no triangles": "GOCAD TSurf 1\nTFACE\nVRTX 1 0 0 0\nEND\n",
            "another object": "GOCAD PLine 1\nVRTX 1 0 0 0\nEND\n",
        }
        for what, text in cases.items():
            with self.subTest(what=what):
                refused(self, "tsurf", self.write(text))
        self.assertIn("不存在", refused(self, "tsurf", self.write(cases["a triangle naming a missing vertex"])))


class Demo(unittest.TestCase):
    def test_the_demo_set_holds_each_field_format(self):
        with tempfile.TemporaryDirectory() as d:
            rc, _, err = run("demo", d)
            self.assertEqual(rc, 0, err)
            ds = gdal.Open(os.path.join(d, "horizon.tif"))
            self.assertEqual(ds.GetDriver().ShortName, "GTiff")
            g = ds.GetGeoTransform()
            # Across the demo volume (x 0..590, north 0..490), inside its heights (-390..0).
            self.assertEqual((g[0] + g[1] / 2, g[3] + g[5] / 2), (0, 490))
            a = ds.GetRasterBand(1).ReadAsArray()
            nd = ds.GetRasterBand(1).GetNoDataValue()
            picked = a[a != nd]
            self.assertTrue(-390 < picked.min() < picked.max() < 0)
            las = well(self, os.path.join(d, "well.las"))
            self.assertEqual((las["well"], las["curve"]), ("ZK-2", "RHOB"))
            fault = ok_json(self, "tsurf", os.path.join(d, "fault.ts"))
            self.assertEqual(fault["parts"], 2)
            path = well(self, os.path.join(d, "wellpath.dev"))
            self.assertTrue(path["path"])


if __name__ == "__main__":
    unittest.main()
