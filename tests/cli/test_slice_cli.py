"""voxmira-cli slice: files written for grids made here, every axis, untilted
and tilted, compared byte for byte with an independent writer of the same
rules (plain Python, double precision, float32 where the program stores
float32)."""
import math
import os
import random
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("VOXCLI", "voxmira-cli")

DEGREE = 0.017453292222222222  # the tilt edit's degrees to radians
BLANK = struct.unpack("<f", struct.pack("<f", 1.70141e38))[0]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


LIMIT = f32(1.5707963)


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def write_grid(path, counts, ext, values):
    nx, ny, nz = counts
    with open(path, "wb") as f:
        f.write(b"DSGD" + struct.pack("<3i", nx, ny, nz) + struct.pack("<8d", *ext))
        f.write(struct.pack("<%df" % len(values), *values))


class Grid:
    """A grid as the program holds it after reading."""

    def __init__(self, counts, ext, values):
        self.n = counts
        self.ext = ext  # xMin xMax yMin yMax zMin zMax vMin vMax
        stored = []
        for v in values:
            v = f32(v)
            stored.append(-1.0e10 if v > 1.0e10 else v)
        self.values = stored

    def lo(self, a):
        return self.ext[2 * a]

    def hi(self, a):
        return self.ext[2 * a + 1]

    def spacing(self, a):
        return (self.hi(a) - self.lo(a)) / (self.n[a] - 1)

    def value(self, x, y, z):
        nx, ny, _ = self.n
        return self.values[x + nx * (y + ny * z)]


def blank(v):
    return v != v or v >= 1.0e10 or v == -1.0e10


# Per slice axis: the axis the samples run along, the sweep axis.
LINE = {0: 2, 1: 0, 2: 1}
SWEEP = {0: 1, 1: 2, 2: 0}


def to_node(v, count):
    w = round(v)
    if abs(v - w) <= 1e-6:
        v = float(w)
    t = math.trunc(v)
    return t if 0 <= t <= count - 1 else None


def sample_line(g, axis, index, tilt):
    """[(line coordinate, cross coordinate) or None] per sample."""
    la = LINE[axis]
    n = g.n[la]
    line = [(i, index) for i in range(n)]
    if tilt is None:
        return line
    a = tilt * DEGREE
    a = min(max(a, -LIMIT), LIMIT)
    a = f32(a)
    if a == 0:
        return line
    ls, cs = g.spacing(la), g.spacing(axis)
    if ls == 0 or cs == 0:
        return line
    if a >= LIMIT:
        c, s = 0.0, 1.0
    elif a <= -LIMIT:
        c, s = 0.0, -1.0
    else:
        c, s = math.cos(a), math.sin(a)
    centre = n * 0.5
    out = []
    for i in range(n):
        r = centre - i
        u = to_node(centre - r * c, n)
        v = to_node(index + r * s * (ls / cs), g.n[axis])
        out.append(None if u is None or v is None else (u, v))
    return out


def nodes(g, axis, index, tilt):
    """Rows (sweep layers) of samples: the node (x, y, z) or None."""
    line = sample_line(g, axis, index, tilt)
    rows = []
    for k in range(g.n[SWEEP[axis]]):
        row = []
        for p in line:
            if p is None:
                row.append(None)
                continue
            node = [0, 0, 0]
            node[LINE[axis]], node[axis], node[SWEEP[axis]] = p[0], p[1], k
            row.append(tuple(node))
        rows.append(row)
    return rows


def expected_grid(g, axis, index, tilt):
    rows = nodes(g, axis, index, tilt)
    ca, ra = LINE[axis], SWEEP[axis]
    out = b"DSBB" + struct.pack("<2h", len(rows[0]), len(rows))
    out += struct.pack("<6d", g.lo(ca), g.hi(ca), g.lo(ra), g.hi(ra), g.ext[6], g.ext[7])
    vals = []
    for row in rows:
        for node in row:
            v = g.value(*node) if node else None
            vals.append(BLANK if v is None or blank(v) else v)
    return out + struct.pack("<%df" % len(vals), *vals)


def expected_table(g, axis, index, tilt):
    plane = {0: (1, 2), 1: (0, 2), 2: (0, 1)}[axis]
    lines = []
    for row in nodes(g, axis, index, tilt):
        for node in row:
            if node is None or blank(g.value(*node)):
                continue
            a, b = (g.lo(p) + node[p] * g.spacing(p) for p in plane)
            lines.append("%f,%f,%f\n" % (a, b, g.value(*node)))
    return "".join(lines).encode()


def random_grid(rng, counts, ext, holes=True):
    n = counts[0] * counts[1] * counts[2]
    values = [rng.uniform(ext[6], ext[7]) for _ in range(n)]
    if holes:
        for v in (2.0e10, 1.0e10, -1.0e10, float("nan")):
            for _ in range(3):
                values[rng.randrange(n)] = v
    return values


class SliceExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        rng = random.Random(20261215)
        # Spacings whose quotients land just below whole numbers (100/11),
        # unequal spacings, and an axis without extent.
        cases = [
            ((12, 7, 9), (0.0, 100.0, -3.7, 11.2, 5.0, 5.0 + 8 * 0.1, -2.0, 3.0)),
            ((10, 8, 5), (0.0, 9.0, 0.0, 70.0, -40.0, 0.0, 0.5, 1.5)),
            ((6, 11, 13), (2.5, 2.5, 1.0, 1.0 + 10 / 3.0, 0.0, 100.0, 10.0, 20.0)),
        ]
        cls.grids = []
        for c, (counts, ext) in enumerate(cases):
            path = os.path.join(cls.tmp.name, "g%d.grd" % c)
            values = random_grid(rng, counts, ext)
            write_grid(path, counts, ext, values)
            cls.grids.append((path, Grid(counts, ext, values)))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def export(self, path, axis, index, tilt, out):
        args = [path, "--axis", "xyz"[axis], "--index", str(index), "--out", out]
        if tilt is not None:
            args += ["--tilt", str(tilt)]
        return run("slice", *args)

    def test_files_match_the_rules(self):
        tilts = [None, 0, 45, -45, 90, -90, 30, -7, 120, -200]
        for gi, (path, g) in enumerate(self.grids):
            for axis in range(3):
                count = g.n[axis]
                for index in sorted({0, count // 2, count - 1}):
                    for tilt in tilts:
                        for ext, expect in ((".grd", expected_grid), (".txt", expected_table)):
                            with self.subTest(grid=gi, axis=axis, index=index, tilt=tilt, fmt=ext):
                                out = os.path.join(self.tmp.name, "s" + ext)
                                code, stdout, err = self.export(path, axis, index, tilt, out)
                                self.assertEqual(code, 0, err)
                                with open(out, "rb") as f:
                                    got = f.read()
                                self.assertEqual(got, expect(g, axis, index, tilt))
                                os.remove(out)

    def test_zero_tilt_is_the_untilted_slice_and_90_lies_across(self):
        path, g = self.grids[1]
        out = os.path.join(self.tmp.name, "z.grd")
        for tilt in (0, 90):
            self.assertEqual(self.export(path, 0, 4, tilt, out)[0], 0)
            with open(out, "rb") as f:
                got = f.read()
            untilted = expected_grid(g, 0, 4, None)
            self.assertEqual(got == untilted, tilt == 0)
        # At 90 degrees every sample of an X slice lies in one z row: the
        # pivot row of the line, n/2 = 2 (nz = 5).
        line = sample_line(g, 0, 4, 90)
        self.assertTrue(all(p is None or p[0] == 2 for p in line))

    def test_extension_chooses_the_format_and_json_counts(self):
        path, g = self.grids[0]
        out = os.path.join(self.tmp.name, "t.GRD")
        code, stdout, _ = self.export(path, 2, 3, None, out)
        self.assertEqual(code, 0)
        import json
        j = json.loads(stdout)
        self.assertEqual((j["columns"], j["rows"], j["format"]), (g.n[1], g.n[0], "grid"))
        with open(out, "rb") as f:
            self.assertEqual(f.read(4), b"DSBB")
        table = os.path.join(self.tmp.name, "t.dat")
        code, stdout, _ = self.export(path, 2, 3, None, table)
        j = json.loads(stdout)
        with open(table) as f:
            self.assertEqual(len(f.readlines()), j["nodes"])
        self.assertEqual(j["format"], "table")

    def test_bad_requests_write_nothing(self):
        path, g = self.grids[0]
        out = os.path.join(self.tmp.name, "bad.grd")
        for axis, index in ((0, -1), (0, g.n[0]), (1, g.n[1]), (2, 10 ** 6), (0, "1.5"), (1, "x")):
            with self.subTest(axis=axis, index=index):
                code, _, err = self.export(path, axis, index, None, out)
                self.assertIn(code, (1, 2), err)
                self.assertFalse(os.path.exists(out))
        for args in (["--axis", "w", "--index", "0", "--out", out], ["--axis", "x", "--index", "0"],
                     ["--axis", "x", "--index", "0", "--tilt", "4.5", "--out", out]):
            self.assertEqual(run("slice", path, *args)[0], 2)
            self.assertFalse(os.path.exists(out))
        code, _, err = self.export(path, 0, 0, None, os.path.join(self.tmp.name, "missing", "a.grd"))
        self.assertEqual(code, 1)
        self.assertIn("写入文件失败！", err)
        code, _, err = self.export(path, 0, 0, None, os.path.join(self.tmp.name, "missing", "a.txt"))
        self.assertEqual(code, 1)
        self.assertIn("写入文件出错！", err)

    def test_more_than_32767_samples_is_refused_in_the_grid_file(self):
        # nx = 32768: a Y slice has 32768 columns, a Z slice 32768 rows.
        path = os.path.join(self.tmp.name, "wide.grd")
        counts = (32768, 2, 2)
        write_grid(path, counts, (0, 1, 0, 1, 0, 1, 0, 1), [0.5] * (32768 * 4))
        out = os.path.join(self.tmp.name, "wide_out.grd")
        for axis in (1, 2):
            with self.subTest(axis=axis):
                code, _, err = self.export(path, axis, 0, None, out)
                self.assertEqual(code, 1)
                self.assertIn("写入文件失败！", err)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(os.listdir(self.tmp.name).count("wide_out.grd"), 0)
        # The X slice (2 × 2) and the table have no such limit.
        self.assertEqual(self.export(path, 0, 5, None, out)[0], 0)
        table = os.path.join(self.tmp.name, "wide.txt")
        self.assertEqual(self.export(path, 1, 1, None, table)[0], 0)
        with open(table) as f:
            self.assertEqual(sum(1 for _ in f), 32768 * 2)
        # No temporary file is left beside the targets.
        self.assertFalse([n for n in os.listdir(self.tmp.name) if ".grd." in n or ".txt." in n])

    def test_32767_samples_fit(self):
        path = os.path.join(self.tmp.name, "edge.grd")
        write_grid(path, (32767, 2, 2), (0, 1, 0, 1, 0, 1, 0, 1), [0.25] * (32767 * 4))
        out = os.path.join(self.tmp.name, "edge_out.grd")
        self.assertEqual(self.export(path, 1, 0, None, out)[0], 0)
        with open(out, "rb") as f:
            head = f.read(8)
        self.assertEqual(struct.unpack_from("<2h", head, 4), (32767, 2))


if __name__ == "__main__":
    unittest.main()
