"""Every batch command that takes a volume takes it in any format the program
reads, told by content: a VTK image written by VTK itself (zlib, LZ4, LZMA,
several point arrays) gives the same figures, tables and pictures as the
grid file holding the same values. And what the build derives from the
format registry (the MIME file, the desktop entry, the fuzz list) lists
every registered format.

Runs with Debian's Python, which has VTK (python3-vtk9)."""
import json
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import vtk
from vtk.util import numpy_support

from gridfiles import read_grid, write_grid

CLI = os.environ.get("VOXCLI", "voxmira-cli")
FORMATS = os.environ.get("VOXFORMATS", "voxmira-formats")
BUILD = os.environ.get("VOX_BUILD_DIR", "")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


class VolumeInputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.tmp.name
        rc, _, err = run("demo", d)
        assert rc == 0, err
        cls.grid = os.path.join(d, "demo.grd")
        counts, ext, values = read_grid(cls.grid)
        h = dict(zip(("nx", "ny", "nz"), counts))
        h.update(zip(("xMin", "xMax", "yMin", "yMax", "zMin", "zMax", "valueMin", "valueMax"), ext))
        cls.header = h
        import numpy as np
        # Blanks go to VTK as NaN, as our own writer hands them over.
        arr = np.array(values, dtype=np.float32)
        arr[(arr <= -1e10) | (arr >= 1e10)] = np.nan
        cls.values = arr
        # A file VTK writes carries no value range of ours: the range is the
        # values', the extents are origin + index * spacing. The grid file
        # holding the same is the reference every command is compared with.
        spacing = [(h[a + "Max"] - h[a + "Min"]) / (h[n] - 1) for a, n in (("x", "nx"), ("y", "ny"), ("z", "nz"))]
        cls.spacing = spacing
        ext = []
        for (a, n), s in zip((("x", "nx"), ("y", "ny"), ("z", "nz")), spacing):
            ext += [h[a + "Min"], h[a + "Min"] + (h[n] - 1) * s]
        ext += [float(np.nanmin(arr)), float(np.nanmax(arr))]
        cls.grid = os.path.join(d, "reference.grd")
        write_grid(cls.grid, counts, ext, values)
        cls.files = {}
        for name, setup in (("zlib", lambda w: w.SetCompressorTypeToZLib()),
                            ("lz4", lambda w: w.SetCompressorTypeToLZ4()),
                            ("lzma", lambda w: w.SetCompressorTypeToLZMA())):
            cls.files[name] = cls.write_vti(os.path.join(d, name + ".vti"), setup, [("value", arr)])
        # Several point arrays: the density first, the values second.
        cls.files["arrays"] = cls.write_vti(os.path.join(d, "arrays.vti"), lambda w: w.SetCompressorTypeToLZ4(),
                                            [("density", arr * 2), ("value", arr)], scalars="density")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def write_vti(cls, path, setup, arrays, scalars=None):
        h = cls.header
        img = vtk.vtkImageData()
        img.SetDimensions(h["nx"], h["ny"], h["nz"])
        img.SetOrigin(h["xMin"], h["yMin"], h["zMin"])
        img.SetSpacing(*cls.spacing)
        for name, values in arrays:
            a = numpy_support.numpy_to_vtk(values, deep=1)
            a.SetName(name)
            img.GetPointData().AddArray(a)
        img.GetPointData().SetActiveScalars(scalars or arrays[0][0])
        w = vtk.vtkXMLImageDataWriter()
        w.SetFileName(path)
        w.SetInputData(img)
        setup(w)
        w.SetBlockSize(4096)  # several blocks per array
        assert w.Write() == 1
        return path

    def test_every_volume_command_reads_vti_as_the_grid(self):
        d = self.tmp.name
        commands = [
            ("classes", []), ("isosurface", ["--stats"]), ("cut", ["--box", "100,300,-300,-100,100,300"]),
        ]
        for name in ("zlib", "lz4", "lzma"):
            vti = self.files[name]
            for cmd, extra in commands:
                with self.subTest(name=name, cmd=cmd):
                    want = run(cmd, self.grid, *extra)
                    got = run(cmd, vti, *extra)
                    self.assertEqual(want[0], 0, want[2])
                    self.assertEqual(got[:2], want[:2], got[2])
            with self.subTest(name=name, cmd="info"):
                want = json.loads(run("info", self.grid)[1])
                got = json.loads(run("info", vti)[1])
                for key in ("nx", "ny", "nz", "blank", "min", "max", "valueMin", "valueMax"):
                    self.assertEqual(got[key], want[key], key)
                for key in ("xMin", "xMax", "yMin", "yMax", "zMin", "zMax"):
                    self.assertAlmostEqual(got[key], want[key], places=9)
        # Files written by every command: the same bytes from either input.
        lz4 = self.files["lz4"]
        for cmd, extra, out in (("render", ["--size", "200,150"], "pic.png"),
                                ("render", ["--size", "200,150", "--mode", "iso"], "iso.png"),
                                ("points", [], "table.dat"), ("slice", ["--axis", "y", "--index", "3"], "slice.txt"),
                                ("process", ["--filter", "3,7"], "filtered.grd"),
                                ("vrml", ["--mode", "voxel"], "world.wrl")):
            with self.subTest(cmd=cmd, out=out):
                a, b = os.path.join(d, "a_" + out), os.path.join(d, "b_" + out)
                self.assertEqual(run(cmd, self.grid, *extra, "--out", a)[0], 0)
                rc, _, err = run(cmd, lz4, *extra, "--out", b)
                self.assertEqual(rc, 0, err)
                with open(a, "rb") as fa, open(b, "rb") as fb:
                    self.assertTrue(fa.read() == fb.read(), out)

    def test_array_option_chooses_a_point_array(self):
        f = self.files["arrays"]
        plain = json.loads(run("info", f)[1])
        density = json.loads(run("info", f, "--array", "density")[1])
        value = json.loads(run("info", f, "--array", "value")[1])
        grid = json.loads(run("info", self.grid)[1])
        self.assertEqual(plain, density)  # the active scalars by default
        self.assertAlmostEqual(density["max"], 2 * grid["max"], places=5)
        self.assertAlmostEqual(density["valueMax"], 2 * grid["valueMax"], places=5)
        self.assertEqual(value["min"], grid["min"])
        self.assertEqual(run("classes", f, "--array", "value")[1], run("classes", self.grid)[1])
        rc, out, err = run("info", f, "--array", "pressure")
        self.assertEqual((rc, out), (1, b""))
        self.assertIn("pressure", err)
        self.assertIn("density、value", err)

    def test_files_of_other_kinds_say_what_they_are(self):
        d = self.tmp.name
        cases = {
            "surface.grd": "导入图形",  # a Surfer grid of the demo set
            "points.dat": "散点",
            "well.dat": "散点",  # text: told apart only by the menu that reads it
        }
        for name, says in cases.items():
            with self.subTest(name):
                rc, out, err = run("info", os.path.join(d, name))
                self.assertEqual((rc, out), (1, b""))
                self.assertTrue(err.startswith("文件格式不对！"), err)
                self.assertIn(says, err)
        binary = os.path.join(d, "seismic.xyz")  # bytes no format takes, under a name no format has
        with open(binary, "wb") as f:
            f.write(bytes(range(256)) * 20)
        rc, out, err = run("render", binary, "--out", os.path.join(d, "x.png"))
        self.assertEqual(rc, 1)
        self.assertIn("无法识别", err)
        self.assertNotIn("\ufffd", err)


@unittest.skipUnless(BUILD, "VOX_BUILD_DIR names the build with the generated files")
class RegistryOutputs(unittest.TestCase):
    def formats(self):
        p = subprocess.run([FORMATS, "list"], capture_output=True, text=True, check=True)
        return [line.split("\t") for line in p.stdout.splitlines()]

    def test_mime_file_and_desktop_entry_list_every_own_type(self):
        own = {f[3] for f in self.formats() if f[3].startswith("application/x-") and f[0] != "surfer"}
        tree = ET.parse(os.path.join(BUILD, "res", "voxmira-mime.xml"))
        ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
        types = {t.get("type") for t in tree.getroot().findall("m:mime-type", ns)}
        self.assertEqual(types, own)
        with open(os.path.join(BUILD, "res", "voxmira.desktop"), encoding="utf-8") as f:
            line = [l for l in f if l.startswith("MimeType=")][0]
        listed = set(line.strip()[len("MimeType="):].strip(";").split(";"))
        opened = {f[3] for f in self.formats() if f[1] in ("volume", "scene") and f[3].startswith("application/x-")}
        self.assertEqual(listed, opened)

    def test_fuzz_list_is_the_registry_readers(self):
        want = subprocess.run([FORMATS, "fuzz"], capture_output=True, text=True, check=True).stdout.split()
        have = subprocess.run([os.path.join(ROOT, "scripts", "fuzz"), "--list"], capture_output=True, text=True,
                              check=True).stdout.split()
        self.assertEqual(sorted(want), sorted(have))
        for name in want:
            self.assertTrue(os.path.isfile(os.path.join(ROOT, "tests", "fuzz", "fuzz_%s.cpp" % name)), name)
            self.assertTrue(os.path.isdir(os.path.join(ROOT, "tests", "fuzz", "corpus", name)), name)
        # The replay tests the build wrote from the registry: one per target, each running its driver.
        with open(os.path.join(BUILD, "tests", "fuzz", "replay_tests.cmake"), encoding="utf-8") as f:
            replayed = re.findall(r"^add_test\(fuzz_replay_(\w+) \S*/replay_(\w+)\]=\]", f.read(), re.M)
        self.assertEqual(sorted(want), sorted(n for n, driver in replayed if n == driver))


if __name__ == "__main__":
    unittest.main()
