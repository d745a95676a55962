"""voxmira-cli run as a user runs it, its figures checked against an
independent reading of the same files."""
import json
import math
import os
import random
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def grid_bytes(magic, nx, ny, nz, values, ext=(0, 1, 0, 1, 0, 1), vrange=(0.0, 1.0)):
    head = magic + struct.pack("<3i", nx, ny, nz) + struct.pack("<8d", *ext, *vrange)
    return head + struct.pack("<%df" % len(values), *values)


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def expected_info(nx, ny, nz, values, ext, vrange):
    stored = [f32(-1e10) if v > 1e10 else f32(v) for v in values]
    blank = [v for v in stored if v == f32(-1e10) or v == f32(1e10)]
    rest = [v for v in stored if not (v == f32(-1e10) or v == f32(1e10))]
    return stored, {
        "nx": nx, "ny": ny, "nz": nz,
        "xMin": ext[0], "xMax": ext[1], "yMin": ext[2], "yMax": ext[3], "zMin": ext[4], "zMax": ext[5],
        "valueMin": vrange[0], "valueMax": vrange[1],
        "blank": len(blank),
        "min": min(rest) if rest else None, "max": max(rest) if rest else None,
    }


def classify(v, scale, vmin, vmax):
    if v >= 1e10:
        return -1
    if v < vmin:
        return 0
    if v > vmax:
        return -1
    k = 0
    while k < len(scale) and scale[k] <= v:
        k += 1
    return k - 1


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def put(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
        return path

    def random_grids(self):
        rng = random.Random(7)
        shapes = [(2, 2, 2), (3, 2, 5), (7, 4, 3), (16, 9, 11)]
        for n, (nx, ny, nz) in enumerate(shapes):
            vmin, vmax = sorted((rng.uniform(-50, 50), rng.uniform(-50, 50)))
            values = []
            for _ in range(nx * ny * nz):
                r = rng.random()
                if r < 0.05:
                    values.append(rng.choice([1.5e10, 1e10, -1e10, 3e38]))
                elif r < 0.15:
                    values.append(rng.uniform(vmax, vmax + 20))  # above the range
                elif r < 0.25:
                    values.append(rng.uniform(vmin - 20, vmin))  # below the range
                else:
                    values.append(rng.uniform(vmin, vmax))
            values[0] = vmax  # a value exactly at the top of the range
            ext = tuple(rng.uniform(-1e4, 1e4) for _ in range(6))
            magic = b"DSBB" if n % 2 else b"DSGD"
            yield nx, ny, nz, values, ext, (vmin, vmax), magic

    def test_info_matches_an_independent_reading(self):
        for nx, ny, nz, values, ext, vr, magic in self.random_grids():
            path = self.put("g.grd", grid_bytes(magic, nx, ny, nz, values, ext, vr))
            rc, out, err = run("info", path)
            self.assertEqual(rc, 0, err)
            _, want = expected_info(nx, ny, nz, values, ext, vr)
            self.assertEqual(json.loads(out), want)

    def test_info_of_an_all_blank_grid(self):
        path = self.put("b.grd", grid_bytes(b"DSGD", 2, 2, 2, [1e10, 2e10, -1e10, 1e11] * 2))
        rc, out, _ = run("info", path)
        self.assertEqual(rc, 0)
        got = json.loads(out)
        self.assertEqual((got["blank"], got["min"], got["max"]), (8, None, None))

    def test_classes_match_an_independent_classification(self):
        for nx, ny, nz, values, ext, vr, magic in self.random_grids():
            path = self.put("g.grd", grid_bytes(magic, nx, ny, nz, values, ext, vr))
            rc, out, err = run("classes", path)
            self.assertEqual(rc, 0, err)
            got = json.loads(out)
            stored, _ = expected_info(nx, ny, nz, values, ext, vr)
            scale = [f32(vr[0] + (vr[1] - vr[0]) * e / 24) for e in range(25)]
            self.assertEqual(got["count"], 25)
            self.assertEqual(got["values"], scale)
            hist = {}
            for v in stored:
                c = classify(v, scale, vr[0], vr[1])
                hist[str(c)] = hist.get(str(c), 0) + 1
            self.assertEqual(got["histogram"], hist)

    def test_classes_with_a_colour_file(self):
        grid = self.put("g.grd", grid_bytes(b"DSGD", 2, 2, 2, [0, 10, 20, 30, 40, 50, 60, 100], vrange=(0, 100)))
        clr = self.put("c.clr", "ColorMap 1 1\n0\t0\t0\t255\n50\t0\t255\t0\n100\t255\t0\t0\n")
        rc, out, err = run("classes", grid, "--colors", clr)
        self.assertEqual(rc, 0, err)
        got = json.loads(out)
        self.assertEqual(got["count"], 3)
        self.assertEqual(got["values"], [0, 50, 100])
        self.assertEqual(got["histogram"], {"0": 5, "1": 2, "2": 1})
        rc, _, err = run("classes", grid, "--colors", os.path.join(self.dir, "missing.clr"))
        self.assertEqual(rc, 1)
        self.assertTrue(err.strip())

    def test_damaged_files_exit_1_with_the_programs_message(self):
        good = grid_bytes(b"DSGD", 2, 2, 2, [1.0] * 8)
        cases = {
            "magic": (grid_bytes(b"XXXX", 2, 2, 2, [1.0] * 8), "文件格式不对！"),
            "short": (good[:-2], "文件格式不对！"),
            "counts": (grid_bytes(b"DSGD", 1, 2, 2, [1.0] * 8), "文件格式不对！"),
            "huge": (grid_bytes(b"DSGD", 100000, 100000, 100000, [1.0] * 8), "文件格式不对！"),
            "empty": (b"", "文件格式不对！"),
        }
        for name, (data, msg) in cases.items():
            for cmd in ("info", "classes"):
                rc, out, err = run(cmd, self.put(name + ".grd", data))
                self.assertEqual(rc, 1, name)
                self.assertEqual(out, "", name)
                self.assertIn(msg, err, name)
        rc, _, err = run("info", os.path.join(self.dir, "nothing.grd"))
        self.assertEqual((rc, "打开文件出错！" in err), (1, True))

    def test_usage_errors_exit_2(self):
        for args in ([], ["frobnicate"], ["info"], ["info", "a", "b"], ["classes", "g", "--colors"],
                     ["classes", "g", "--bogus", "1"], ["demo"]):
            rc, _, _ = run(*args)
            self.assertEqual(rc, 2, args)
        for cmd in ("demo", "info", "classes"):
            rc, out, _ = run(cmd, "--help")
            self.assertEqual(rc, 0)
            self.assertIn("usage", out)

    def test_demo_volume_looks_like_geology(self):
        rc, _, err = run("demo", self.dir)
        self.assertEqual(rc, 0, err)
        for name in ("demo.grd", "points.dat", "terrain.grd", "well.dat", "post.dat"):
            self.assertTrue(os.path.getsize(os.path.join(self.dir, name)) > 0, name)
        rc, out, _ = run("info", os.path.join(self.dir, "demo.grd"))
        info = json.loads(out)
        self.assertEqual((info["nx"], info["ny"], info["nz"]), (60, 40, 50))
        self.assertTrue(0 < info["blank"] < 1000)
        self.assertTrue(info["valueMin"] <= info["min"] < info["max"] <= info["valueMax"])
        rc, out, _ = run("classes", os.path.join(self.dir, "demo.grd"))
        hist = json.loads(out)["histogram"]
        self.assertGreaterEqual(len(hist), 8)  # several beds and the ore body
        with open(os.path.join(self.dir, "points.dat")) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0].split(), ["x", "y", "z", "value"])
        self.assertGreater(len(lines), 1000)
        self.assertEqual(len(lines[1].split()), 4)


if __name__ == "__main__":
    unittest.main()
