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


# ---- headless pictures, checked against an independent projection

def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def perspective(fovy, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fovy) / 2)
    return [[f / aspect, 0, 0, 0], [0, f, 0, 0],
            [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]]


def look_at(eye, centre, up):
    def norm(v):
        n = math.sqrt(sum(c * c for c in v))
        return [c / n for c in v]

    def cross(a, b):
        return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    f = norm([centre[i] - eye[i] for i in range(3)])
    s = norm(cross(f, up))
    u = cross(s, f)
    m = [[s[0], s[1], s[2], 0], [u[0], u[1], u[2], 0], [-f[0], -f[1], -f[2], 0], [0, 0, 0, 1]]
    t = [[1, 0, 0, -eye[0]], [0, 1, 0, -eye[1]], [0, 0, 1, -eye[2]], [0, 0, 0, 1]]
    return matmul(m, t)


def rotation(deg, axis):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    if axis == 0:
        return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]
    if axis == 1:
        return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def project(p, w, h, distance=5.0, angles=(0, 0, 0)):
    """Window position (x from the left, y from the bottom) of a point in the
    picture's normalised coordinates, for the window's camera."""
    d = distance
    m = matmul(perspective(60, 1.0, 0.5, 150), look_at((-0.5 * d, d, d), (0, 0, 0), (0, 1, 0)))
    for axis, a in enumerate(angles):
        m = matmul(m, rotation(a, axis))
    v = [sum(m[i][k] * (list(p) + [1])[k] for k in range(4)) for i in range(4)]
    return (v[0] / v[3] + 1) / 2 * w, (v[1] / v[3] + 1) / 2 * h


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    off, = struct.unpack_from("<I", data, 10)
    w, h, _, bpp = struct.unpack_from("<iiHH", data, 18)
    assert bpp == 24
    stride = (w * 3 + 3) // 4 * 4

    def pixel(x, y_from_bottom):
        i = off + int(y_from_bottom) * stride + int(x) * 3
        b, g, r = data[i], data[i + 1], data[i + 2]
        return r, g, b
    return w, h, pixel


def same_hue(pixel, colour):
    """Lighting scales a colour; its direction in RGB stays."""
    n1 = math.sqrt(sum(c * c for c in pixel))
    n2 = math.sqrt(sum(c * c for c in colour))
    if n1 < 20:
        return False
    return sum(a * b for a, b in zip(pixel, colour)) / (n1 * n2) > 0.995


CLASS3 = (51, 153, 255)    # default palette entries 3 and 14
CLASS14 = (255, 255, 0)


class RenderTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def grid(self, blank_inside):
        # 4 x 4 x 4 nodes over 0..3; values 0..24 so that value v is class floor(v):
        # the half i < 2 in class 3, the rest in class 14.
        values = []
        for k in range(4):
            for j in range(4):
                for i in range(4):
                    values.append(3.5 if i < 2 else 14.5)
        if blank_inside:
            values[1 + 4 * (1 + 4 * 1)] = 1e10  # not drawn: the picture is drawn node by node
        path = os.path.join(self.dir, "two.grd")
        with open(path, "wb") as f:
            f.write(grid_bytes(b"DSGD", 4, 4, 4, values, (0, 3, 0, 3, 0, 3), (0, 24)))
        return path

    def render(self, grid, w=400, h=300, **kw):
        out = os.path.join(self.dir, "pic.bmp")
        args = ["render", grid, "--out", out, "--size", "%d,%d" % (w, h)]
        for k, v in kw.items():
            args += ["--" + k, v]
        rc, _, err = run(*args)
        self.assertEqual(rc, 0, err)
        return read_bmp(out)

    def test_top_face_colours_in_both_drawing_paths(self):
        # Shell (every node drawable) and node by node (one blank node): the top
        # of the block shows class 3 on the low-x side and class 14 on the other.
        for blank, top in ((False, 1.0), (True, 1.0 + 1.0 / 3)):
            w, h, pixel = self.render(self.grid(blank))
            self.assertEqual((w, h), (400, 300))
            for x, colour in ((-0.7, CLASS3), (0.7, CLASS14)):
                px, py = project((x, top, 0.0), w, h)
                # the viewport keeps an aspect of 1 whatever the picture's shape
                self.assertTrue(same_hue(pixel(px, py), colour), (blank, x, pixel(px, py)))
            self.assertEqual(pixel(2, h - 3), (0, 0, 0))  # background in the corner

    def test_camera_options_move_the_picture(self):
        grid = self.grid(False)
        w, h, pixel = self.render(grid, 300, 300, rotate="0,180,0", distance="6")
        for x, colour in ((-0.7, CLASS3), (0.7, CLASS14)):
            px, py = project((x, 1.0, 0.0), w, h, distance=6, angles=(0, 180, 0))
            self.assertTrue(same_hue(pixel(px, py), colour), (x, pixel(px, py)))

    def test_bad_render_arguments(self):
        grid = self.grid(False)
        for args in (["--out", "x.gif"], [], ["--out", "a.png", "--size", "0,5"], ["--out", "a.png", "--mode", "x"],
                     ["--out", "a.png", "--rotate", "1,2"]):
            rc, _, _ = run("render", grid, *args)
            self.assertEqual(rc, 2, args)
        rc, _, err = run("render", os.path.join(self.dir, "none.grd"), "--out", os.path.join(self.dir, "a.png"))
        self.assertEqual(rc, 1)
        self.assertIn("打开文件出错！", err)



# ---- isosurfaces and VRML, checked against what midpoint surfaces must be

def vrml_shapes(path):
    """(diffuse colour, list of point texts, coordIndex text) for each shape."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    shapes = []
    for part in text.split("Shape {")[1:]:
        colour = part.split("diffuseColor ", 1)[1].split("\n", 1)[0]
        points = part.split("point [\n", 1)[1].split("]", 1)[0].splitlines()
        index = part.split("coordIndex [\n", 1)[1].split("]", 1)[0]
        shapes.append((colour, [p.rstrip(",") for p in points], index))
    return shapes


class IsosurfaceTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, nx, ny, nz, cls):
        # Values 0..24 over the default scale: value c + 0.5 is class c.
        values = [cls(i, j, k) + 0.5 for k in range(nz) for j in range(ny) for i in range(nx)]
        path = os.path.join(self.dir, "g.grd")
        with open(path, "wb") as f:
            f.write(grid_bytes(b"DSGD", nx, ny, nz, values, (0, nx - 1, 0, ny - 1, 0, nz - 1), (0, 24)))
        return path

    def expected_points(self, nx, ny, nz, cls, c):
        """Midpoints of the node edges that leave class c (to another class or
        out of the grid), normalised as the VRML writer does."""
        def at(i, j, k):
            if 0 <= i < nx and 0 <= j < ny and 0 <= k < nz:
                return cls(i, j, k)
            return None
        pts = set()
        for k in range(nz):
            for j in range(ny):
                for i in range(nx):
                    if at(i, j, k) != c:
                        continue
                    for di, dj, dk in ((1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)):
                        if at(i + di, j + dj, k + dk) != c:
                            x, y, z = i + di / 2, j + dj / 2, k + dk / 2
                            pts.add("%.3f %.3f %.3f" % (2 * x / (nx - 1) - 1, 1 - 2 * y / (ny - 1),
                                                        2 * z / (nz - 1) - 1))
        return pts

    def test_single_node_gives_an_octahedron(self):
        grid = self.write(5, 5, 5, lambda i, j, k: 7 if (i, j, k) == (2, 2, 2) else 3)
        rc, out, err = run("isosurface", grid, "--stats")
        self.assertEqual(rc, 0, err)
        stats = json.loads(out)
        self.assertEqual([m["class"] for m in stats], [3, 7])
        self.assertEqual((stats[1]["polygons"], stats[1]["vertices"]), (8, 24))
        wrl = os.path.join(self.dir, "o.wrl")
        rc, _, err = run("isosurface", grid, "--out", wrl)
        self.assertEqual(rc, 0, err)
        colour, points, index = vrml_shapes(wrl)[1]
        self.assertEqual(colour, "0.40 1.00 0.80")  # entry 7: (102, 255, 204)
        corners = [p for p in points if p != "0 0 0"]
        self.assertEqual(set(corners), {"0.250 0.000 0.000", "-0.250 0.000 0.000", "0.000 0.250 0.000",
                                        "0.000 -0.250 0.000", "0.000 0.000 0.250", "0.000 0.000 -0.250"})
        self.assertEqual(index.count("-1"), 8)

    def test_vertices_are_the_midpoints_of_the_edges_leaving_each_class(self):
        rng = random.Random(11)
        nx, ny, nz = 6, 5, 5
        for trial in range(4):
            table = {}
            for k in range(nz):
                for j in range(ny):
                    for i in range(nx):
                        table[(i, j, k)] = rng.choice([2, 9, 17]) if trial else (2 if i + j < 4 else 17)
            cls = lambda i, j, k: table[(i, j, k)]
            grid = self.write(nx, ny, nz, cls)
            wrl = os.path.join(self.dir, "r.wrl")
            rc, _, err = run("vrml", grid, "--mode", "iso", "--out", wrl)
            self.assertEqual(rc, 0, err)
            present = sorted(set(table.values()))
            shapes = vrml_shapes(wrl)
            self.assertEqual(len(shapes), len(present))
            for c, (_, points, index) in zip(present, shapes):
                got = {p for p in points if p != "0 0 0"}
                self.assertEqual(got, self.expected_points(nx, ny, nz, cls, c), (trial, c))
                # every polygon has 3 or 4 corners
                for poly in index.split("-1")[:-1]:
                    self.assertIn(len([v for v in poly.replace("\n", "").split(",") if v]), (3, 4))

    def test_axis_without_extent_maps_to_zero(self):
        # A grid whose Y extent is zero: every Y coordinate of the world is 0.
        values = [7.5 if (i, j, k) == (2, 2, 2) else 3.5 for k in range(5) for j in range(5) for i in range(5)]
        grid = os.path.join(self.dir, "flat.grd")
        with open(grid, "wb") as f:
            f.write(grid_bytes(b"DSGD", 5, 5, 5, values, (0, 4, 3, 3, 0, 4), (0, 24)))
        wrl = os.path.join(self.dir, "flat.wrl")
        rc, _, err = run("vrml", grid, "--mode", "iso", "--out", wrl)
        self.assertEqual(rc, 0, err)
        with open(wrl, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn("nan", text.lower())
        points = [p for _, pts, _ in vrml_shapes(wrl) for p in pts if p != "0 0 0"]
        self.assertTrue(points)
        self.assertTrue(all(p.split()[1] == "0.000" for p in points), points[:5])

    def test_voxel_world_and_bad_usage(self):
        grid = self.write(2, 2, 2, lambda i, j, k: 5)
        wrl = os.path.join(self.dir, "v.wrl")
        rc, _, err = run("vrml", grid, "--mode", "voxel", "--out", wrl)
        self.assertEqual(rc, 0, err)
        with open(wrl, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(text.count("geometry Box { size 2.000 2.000 2.000}}]}"), 8)
        self.assertIn("translation\t-1.000 1.000 -1.000 ", text)  # node (0, 0, 0): y reversed
        for args in (["vrml", grid, "--out", wrl], ["vrml", grid, "--mode", "x", "--out", wrl],
                     ["isosurface", grid], ["isosurface", grid, "--stats", "--out", wrl]):
            self.assertEqual(run(*args)[0], 2, args)
        rc, _, err = run("vrml", grid, "--mode", "iso", "--out", os.path.join(self.dir, "no", "x.wrl"))
        self.assertEqual(rc, 1)
        self.assertIn("创建文件失败!", err)


if __name__ == "__main__":
    unittest.main()
