"""voxmira-cli surfer, welllog and render with scene objects: Surfer 6 and 7
grids made here (blanks, NaN, unknown sections, damaged files) compared with
an independent reader written from the formats, and well logs."""
import json
import math
import os
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")


def surfer6(nx, ny, xlo, xhi, ylo, yhi, zlo, zhi, values):
    return b"DSBB" + struct.pack("<hh6d", nx, ny, xlo, xhi, ylo, yhi, zlo, zhi) + struct.pack(f"<{len(values)}f", *values)


def surfer7(cols, rows, x0, y0, dx, dy, zlo, zhi, blank, values, extra=b""):
    head = b"DSRB" + struct.pack("<ii", 4, 2) + extra
    grid = b"GRID" + struct.pack("<iii8d", 72, rows, cols, x0, y0, dx, dy, zlo, zhi, 0.0, blank)
    data = b"DATA" + struct.pack("<i", 8 * len(values)) + struct.pack(f"<{len(values)}d", *values)
    return head + grid + data


def independent(data):
    """Reads either variant by the format's and the program's rules, written
    here apart from the tool:
    - Surfer 6: counts nx, ny (16-bit), then xlo, xhi, ylo, yhi, zlo, zhi and
      nx*ny floats row by row from ylo. Surfer 7: a header section (size,
      version), then tagged sections, each tag followed by its size; GRID holds
      nRow, nCol, xLL, yLL, xSize, ySize, zMin, zMax, rotation, blank value;
      DATA the nodes as doubles; a section of another tag is passed over by its
      size.
    - Extents are those of the outer nodes (node-registered, as the tool's
      help states): Surfer 6 spacing (xhi - xlo)/(nx - 1); Surfer 7 last node
      at xLL + (nCol - 1)*xSize.
    - A node holds no value when it is not a number, is greater than 1e10 (an
      exact 1e10 is a value), or, in Surfer 7, equals the blank value the file
      states (Surfer 6 has none but its 1.70141e38, above 1e10).
    - The header's value range stands as written when it is an ordered pair of
      finite numbers; otherwise the range of the nodes with a value."""
    if data[:4] == b"DSBB":
        nx, ny = struct.unpack_from("<hh", data, 4)
        xlo, xhi, ylo, yhi, zlo, zhi = struct.unpack_from("<6d", data, 8)
        vals = struct.unpack_from("<%df" % (nx * ny), data, 56)
        cols, rows, x0, x1, y0, y1 = nx, ny, xlo, xhi, ylo, yhi
        own_blank = None
    else:
        (header_size,) = struct.unpack_from("<i", data, 4)
        pos = 8 + header_size
        grid = None
        vals = None
        while pos + 8 <= len(data):
            tag, size = data[pos:pos + 4], struct.unpack_from("<i", data, pos + 4)[0]
            body = pos + 8
            if tag == b"GRID":
                grid = struct.unpack_from("<ii8d", data, body)
            elif tag == b"DATA":
                rows, cols = grid[0], grid[1]
                vals = struct.unpack_from("<%dd" % (rows * cols), data, body)
                break
            pos = body + size
        rows, cols, x0, y0, dx, dy, zlo, zhi, _rotation, own_blank = grid
        x1, y1 = x0 + (cols - 1) * dx, y0 + (rows - 1) * dy

    def blank(v):
        return v != v or v > 1e10 or (own_blank is not None and v == own_blank)

    good = [v for v in vals if not blank(v)]
    lo, hi = (min(good), max(good)) if good else (None, None)
    header_usable = all(math.isfinite(v) for v in (zlo, zhi)) and zlo <= zhi and zhi <= 1e10
    return {"nCol": cols, "nRow": rows, "xMin": x0, "xMax": x1, "yMin": y0, "yMax": y1,
            "dx": (x1 - x0) / (cols - 1), "dy": (y1 - y0) / (rows - 1),
            "zMin": zlo if header_usable else lo, "zMax": zhi if header_usable else hi,
            "blank": len(vals) - len(good), "min": lo, "max": hi}


class SurferTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_grids_read_as_an_independent_reader_reads_them(self):
        nan = float("nan")
        files = {
            # 1e10 exactly is a value; just above it is none.
            "s6.grd": surfer6(4, 3, 0, 3, 10, 30, 1, 9, [1, 2, 3, 4, 5, 1.70141e38, 7, 1e10, 9, nan, 2, 1.0001e10]),
            "s7.grd": surfer7(3, 2, 100, 200, 5, 10, 1, 6, -99999.0, [1, -99999.0, 3, nan, 1e10, 1.0001e10]),
            # A header whose value range is no ordered pair of numbers: the nodes' range.
            "s7range.grd": surfer7(2, 2, 0, 0, 2, 3, 5, 1, 1.70141e38, [4, 3, 2, 1]),
            "s6range.grd": surfer6(2, 2, 0, 1, 0, 1, nan, 1, [4, 3, 2, 1]),
            "s7extra.grd": surfer7(2, 2, 0, 0, 1, 1, 0, 0, 1.70141e38, [4, 3, 2, 1],
                                   extra=b"FLTI" + struct.pack("<i", 3) + b"abc"),
            "allblank.grd": surfer7(2, 2, 0, 0, 1, 1, 0, 0, 1.70141e38, [1e38] * 4),
        }
        for name, data in files.items():
            with self.subTest(name):
                code, out, err = run("surfer", self.write(name, data))
                self.assertEqual(code, 0, err)
                got = json.loads(out)
                want = independent(data)
                for k, v in want.items():
                    if isinstance(v, float) and isinstance(got[k], float) or isinstance(got[k], int) and isinstance(v, float):
                        self.assertAlmostEqual(got[k], v, places=6, msg=k)
                    else:
                        self.assertEqual(got[k], v, k)

    def test_damaged_files_are_refused_with_their_message(self):
        good7 = surfer7(3, 2, 0, 0, 1, 1, 1, 6, 1.70141e38, [1, 2, 3, 4, 5, 6])
        cases = {
            "ascii.grd": (b"DSAA\n3 2\n0 2\n", "文件格式不正确"),
            "short7.grd": (good7[:-5], "读取Surfer GRID文件数据出现错误"),
            "huge7.grd": (surfer7(100000, 100000, 0, 0, 1, 1, 0, 1, 0, []), "读取Surfer GRID文件数据出现错误"),
            "cols7.grd": (surfer7(100001, 1, 0, 0, 1, 1, 0, 1, 0, []), "读取Surfer GRID文件数据出现错误"),
            "short6.grd": (surfer6(3, 2, 0, 2, 0, 1, 0, 1, [1, 2, 3])[:-2], "读取Surfer GRID文件数据出现错误"),
            "zero6.grd": (surfer6(0, 2, 0, 2, 0, 1, 0, 1, []), "读取Surfer GRID文件数据出现错误"),
        }
        for name, (data, message) in cases.items():
            with self.subTest(name):
                code, out, err = run("surfer", self.write(name, data))
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertIn(message, err)
        code, _, err = run("surfer", os.path.join(self.dir.name, "missing.grd"))
        self.assertEqual(code, 1)
        self.assertEqual(run("surfer")[0], 2)


class WellLogTest(unittest.TestCase):
    def test_well_log_fields_and_bad_lines(self):
        with tempfile.TemporaryDirectory() as d:
            good = os.path.join(d, "w.dat")
            with open(good, "w", encoding="utf-8") as f:
                f.write("' ZK-1\npos,100,200,-50\ndepth,value\n-50,1.5\n-60|2.5\n-70\t0.5\n")
            code, out, err = run("welllog", good)
            self.assertEqual(code, 0, err)
            self.assertEqual(json.loads(out), {"points": 3, "depthMin": -70, "depthMax": -50, "valueMin": 0.5,
                                               "valueMax": 2.5, "head": [100, 200, -50]})
            bad = os.path.join(d, "b.dat")
            with open(bad, "w", encoding="utf-8") as f:
                f.write("1,2\n3,4\nnot a number\n")
            code, out, err = run("welllog", bad)
            self.assertEqual(code, 1)
            self.assertIn("第2行遇到异常数据!", err)
            nohead = os.path.join(d, "n.dat")
            with open(nohead, "w", encoding="utf-8") as f:
                f.write("0,1\n")
            self.assertIsNone(json.loads(run("welllog", nohead)[1])["head"])


class RenderObjectsTest(unittest.TestCase):
    def test_demo_objects_change_the_picture(self):
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(run("demo", d)[0], 0)
            # The objects lie inside the demo volume, hidden by it: they are drawn
            # over a volume a tenth its size (scaled to it they stand out of it),
            # the terrain, which raises the volume's top, and the well at its edge over the volume.
            small = [float(i % 7) for i in range(6 * 4 * 5)]
            with open(os.path.join(d, "small.grd"), "wb") as f:
                f.write(b"DSGD" + struct.pack("<3i8d", 6, 4, 5, 0, 59, -39, 0, 0, 49, 0, 6)
                        + struct.pack("<%df" % len(small), *small))
            pictures = {}
            for volume in ("demo.grd", "small.grd"):
                base = os.path.join(d, "base-" + volume + ".bmp")
                self.assertEqual(run("render", os.path.join(d, volume), "--out", base, "--size", "160,160")[0], 0)
                with open(base, "rb") as f:
                    pictures[volume] = f.read()
            for option, name in [("--surface", "surface.grd"), ("--grid-slice", "section.grd"),
                                 ("--terrain", "terrain.grd"), ("--solid", "solid.grd"), ("--well", "well.dat")]:
                with self.subTest(option):
                    volume = "demo.grd" if option in ("--terrain", "--well") else "small.grd"
                    alone = pictures[volume]
                    out = os.path.join(d, option[2:] + ".bmp")
                    code, _, err = run("render", os.path.join(d, volume), "--out", out, "--size", "160,160",
                                       option, os.path.join(d, name))
                    self.assertEqual(code, 0, err)
                    with open(out, "rb") as f:
                        pic = f.read()
                    differing = sum(1 for a, b in zip(alone[54:], pic[54:]) if a != b)
                    self.assertGreater(differing, 160 * 160 * 3 // 100)
            code, _, err = run("render", os.path.join(d, "demo.grd"), "--out", os.path.join(d, "x.bmp"),
                               "--surface", os.path.join(d, "well.dat"))
            self.assertEqual(code, 1)
            self.assertIn("文件格式不正确", err)


if __name__ == "__main__":
    unittest.main()
