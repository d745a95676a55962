"""voxmira-cli export / import against VTK itself: what we write is read by
vtkXMLImageDataReader value for value (blanks as NaN, the blank count in the
field data), and what vtkXMLImageDataWriter writes in its modes (appended
compressed by default, ascii, inline binary, appended raw, 64-bit headers,
integer arrays) is imported node for node. Damaged files are refused.

Runs with Debian's Python, which has VTK (python3-vtk9)."""
import json
import math
import os
import struct
import subprocess
import tempfile
import unittest

from gridfiles import read_grid, write_grid

import vtk

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def read_vti(path):
    r = vtk.vtkXMLImageDataReader()
    r.SetFileName(path)
    r.Update()
    return r.GetOutput()


class VtkInterchange(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.counts = (5, 4, 3)
        self.ext = (100.0, 140.0, -30.0, 0.0, 7.5, 8.5, -1.0, 2.0)
        n = 5 * 4 * 3
        self.values = [f32(math.sin(i * 0.37) * 1.5) for i in range(n)]
        self.values[7] = 1.5e10   # above "no value": stored as a blank
        self.values[11] = -1.0e10  # the stored blank itself
        self.values[20] = 1.0e10  # exactly "no value"
        self.blanks = {7, 11, 20}
        self.grid = os.path.join(self.dir, "g.grd")
        write_grid(self.grid, self.counts, self.ext, self.values)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_vtk_reads_what_we_export(self):
        out = self.path("g.vti")
        code, stdout, stderr = run("export", self.grid, "--out", out)
        self.assertEqual(code, 0, stderr)
        self.assertEqual(json.loads(stdout)["blank"], 3)
        img = read_vti(out)
        self.assertEqual(img.GetDimensions(), self.counts)
        self.assertEqual(img.GetOrigin(), (100.0, -30.0, 7.5))
        for got, want in zip(img.GetSpacing(), (10.0, 10.0, 0.5)):
            self.assertAlmostEqual(got, want, places=12)
        arr = img.GetPointData().GetArray("value")
        self.assertIsNotNone(arr)
        self.assertEqual(arr.GetDataType(), vtk.VTK_FLOAT)
        self.assertEqual(arr.GetNumberOfComponents(), 1)
        self.assertEqual(img.GetPointData().GetScalars().GetName(), "value")
        for i, v in enumerate(self.values):
            got = arr.GetValue(i)
            if i in self.blanks:
                self.assertTrue(math.isnan(got), i)
            else:
                self.assertEqual(got, v, i)
        # VTK's point (i, j, k) is our node i + nx (j + ny k).
        self.assertEqual(img.ComputePointId([2, 1, 2]), 2 + 5 * (1 + 4 * 2))
        field = img.GetFieldData()
        self.assertEqual(field.GetArray("BlankCount").GetValue(0), 3)
        vr = field.GetArray("ValueRange")
        self.assertEqual((vr.GetValue(0), vr.GetValue(1)), (-1.0, 2.0))

    def test_round_trip_through_vtk_is_exact(self):
        out = self.path("g.vti")
        self.assertEqual(run("export", self.grid, "--out", out)[0], 0)
        back = self.path("back.grd")
        code, stdout, stderr = run("import", out, "--out", back)
        self.assertEqual(code, 0, stderr)
        counts, ext, values = read_grid(back)
        self.assertEqual(counts, self.counts)
        self.assertEqual(ext, self.ext)
        for i, v in enumerate(values):
            self.assertEqual(v, -1.0e10 if i in self.blanks else self.values[i], i)
        self.assertEqual(json.loads(stdout)["blank"], 3)

    def vtk_image(self, scalar_type=vtk.VTK_FLOAT, name="density", extra_array=False):
        img = vtk.vtkImageData()
        img.SetDimensions(6, 5, 4)
        img.SetOrigin(-2.0, 3.0, 0.25)
        img.SetSpacing(0.5, 1.25, 2.0)
        arr = vtk.vtkDataArray.CreateDataArray(scalar_type)
        arr.SetName(name)
        n = 6 * 5 * 4
        arr.SetNumberOfTuples(n)
        want = []
        for i in range(n):
            v = (i * 7) % 23 - 5 if scalar_type != vtk.VTK_FLOAT else f32(math.cos(i * 0.1) * 100)
            if scalar_type == vtk.VTK_FLOAT and i == 17:
                v = float("nan")
            arr.SetValue(i, v)
            want.append(v)
        if extra_array:
            other = vtk.vtkFloatArray()
            other.SetName("other")
            other.SetNumberOfComponents(3)
            other.SetNumberOfTuples(n)
            other.Fill(1.0)
            img.GetPointData().AddArray(other)
        img.GetPointData().SetScalars(arr)
        return img, want

    def write_with_vtk(self, img, name, mode=None, compressed=True, header64=False, encode=True):
        w = vtk.vtkXMLImageDataWriter()
        w.SetFileName(self.path(name))
        w.SetInputData(img)
        if mode == "ascii":
            w.SetDataModeToAscii()
        elif mode == "binary":
            w.SetDataModeToBinary()
        elif mode == "appended":
            w.SetDataModeToAppended()
        if not compressed:
            w.SetCompressorTypeToNone()
        if header64:
            w.SetHeaderTypeToUInt64()
        w.SetEncodeAppendedData(encode)
        self.assertEqual(w.Write(), 1)
        return self.path(name)

    def test_we_import_what_vtk_writes(self):
        cases = [
            ("default (appended, zlib)", {}, vtk.VTK_FLOAT),
            ("ascii", {"mode": "ascii"}, vtk.VTK_FLOAT),
            ("inline binary, zlib", {"mode": "binary"}, vtk.VTK_FLOAT),
            ("inline binary", {"mode": "binary", "compressed": False}, vtk.VTK_FLOAT),
            ("appended raw", {"mode": "appended", "compressed": False, "encode": False}, vtk.VTK_FLOAT),
            ("appended raw, zlib, UInt64", {"mode": "appended", "encode": False, "header64": True}, vtk.VTK_FLOAT),
            ("appended base64, zlib, UInt64", {"mode": "appended", "header64": True}, vtk.VTK_FLOAT),
            ("int16, appended base64", {"mode": "appended", "compressed": False}, vtk.VTK_SHORT),
            ("double, inline binary", {"mode": "binary", "header64": True}, vtk.VTK_DOUBLE),
        ]
        for name, opts, scalar in cases:
            with self.subTest(name):
                img, want = self.vtk_image(scalar, extra_array=(scalar == vtk.VTK_DOUBLE))
                src = self.write_with_vtk(img, "in.vti", **opts)
                out = self.path("in.grd")
                code, stdout, stderr = run("import", src, "--out", out)
                self.assertEqual(code, 0, stderr)
                counts, ext, values = read_grid(out)
                self.assertEqual(counts, (6, 5, 4))
                self.assertEqual(ext[:6], (-2.0, 0.5, 3.0, 8.0, 0.25, 6.25))
                finite = [v for v in want if not math.isnan(v)]
                self.assertEqual(ext[6:], (min(finite), max(finite)))
                for i, v in enumerate(want):
                    self.assertEqual(values[i], -1.0e10 if math.isnan(v) else f32(v), i)
                self.assertEqual(json.loads(stdout)["blank"], 1 if scalar == vtk.VTK_FLOAT else 0)

    def test_refused_files_write_nothing(self):
        img, _ = self.vtk_image()
        good = self.write_with_vtk(img, "good.vti", mode="appended", compressed=False, encode=False)
        with open(good, "rb") as f:
            data = f.read()
        vectors = vtk.vtkImageData()
        vectors.SetDimensions(3, 3, 3)
        v = vtk.vtkFloatArray()
        v.SetNumberOfComponents(3)
        v.SetNumberOfTuples(27)
        v.Fill(0.5)
        v.SetName("velocity")
        vectors.GetPointData().SetVectors(v)
        flat = vtk.vtkImageData()
        flat.SetDimensions(4, 4, 1)
        s = vtk.vtkFloatArray()
        s.SetNumberOfTuples(16)
        s.Fill(1.0)
        flat.GetPointData().SetScalars(s)
        with open(self.path("cut.vti"), "wb") as f:
            f.write(data[: len(data) // 2])
        with open(self.path("short.vti"), "wb") as f:
            f.write(data[: len(data) - 100])
        with open(self.path("not.vti"), "wb") as f:
            f.write(b"hello, not xml at all")
        cases = [
            ("cut in half", self.path("cut.vti"), "不完整"),
            ("data cut short", self.path("short.vti"), "不完整"),
            ("vectors", self.write_with_vtk(vectors, "vec.vti"), "分量"),
            ("flat image", self.write_with_vtk(flat, "flat.vti"), "2个节点"),
            ("not xml", self.path("not.vti"), "VTKFile"),
            ("missing", self.path("missing.vti"), "打开文件出错"),
        ]
        for name, src, says in cases:
            with self.subTest(name):
                out = self.path("refused.grd")
                code, stdout, stderr = run("import", src, "--out", out)
                self.assertEqual(code, 1)
                self.assertIn(says, stderr)
                self.assertEqual(stdout, "")
                self.assertFalse(os.path.exists(out))

    def test_usage(self):
        self.assertEqual(run("export", self.grid, "--out", self.path("x.png"))[0], 2)
        self.assertEqual(run("export", self.grid)[0], 2)
        self.assertEqual(run("import", self.path("a.vti"))[0], 2)
        code, stdout, _ = run("export", "--help")
        self.assertEqual(code, 0)
        self.assertIn("export IN --out OUT.sgy|.nc|.vo|.vti|.grd", stdout)


if __name__ == "__main__":
    unittest.main()
