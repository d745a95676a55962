"""voxmira-cli scene, scene-info and points: scene files built here field by
field (both versions, objects, terrain, GBK and UTF-8 titles, trailing bytes)
read by the tool; files the tool writes read by an independent reader; damaged
files refused; point tables compared byte for byte with an independent writer."""
import os
import struct
import subprocess
import tempfile
import unittest
import json

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def write_grid(path, counts, ext, values):
    with open(path, "wb") as f:
        f.write(b"DSGD" + struct.pack("<3i", *counts) + struct.pack("<8d", *ext))
        f.write(struct.pack("<%df" % len(values), *values))


def text_field(raw, size):
    return raw + b"\0" * (size - len(raw))


def object_record(kind, rows, cols, counts_xyz, values, overlay):
    """One object record; counts: node value count and overlay count as given."""
    r = struct.pack("<i", 1288) + struct.pack("<i", kind) + struct.pack("<3i", 7, rows, cols) + b"\0" * 4
    r += struct.pack("<8d", 1, 2, 3, 4, 5, 6, 0, 1.70141e38) + b"\1"
    r += struct.pack("<17d", *range(17)) + struct.pack("<4i", *counts_xyz, 1)
    r += struct.pack("<11d", *range(11)) + struct.pack("<3d", 1, 2, 3)
    r += text_field("井1".encode("gbk"), 20) + struct.pack("<d", 0.1) + struct.pack("<i", 0xFFFFFF) + b"\1"
    r += struct.pack("<d", 0.1) + struct.pack("<i", 0xFF00FF) + b"\0" + struct.pack("<d", 1.0) + b"\0"
    r += struct.pack("<i", 0) + struct.pack("<3i", 5, 6, 7) + b"\0\0"
    path = "/tmp/地形.bmp".encode("gbk")
    r += struct.pack("<i", len(path)) + path
    r += struct.pack("<2i", len(values) if values else 0, len(overlay) if overlay else 0)
    r += struct.pack("<%dd" % len(values), *values) + struct.pack("<%dd" % len(overlay), *overlay)
    r += struct.pack("<idd", 2, -1.0, 1.0) + struct.pack("<f3B", -1, 1, 2, 3) + struct.pack("<f3B", 1, 4, 5, 6)
    return r


def axis_record(title):
    return bytes([0, 1, 0, 0, 1, 0, 0]) + struct.pack("<2i", 20, 5) + text_field(title, 50)


def build_scene(version, titles, objects=(), terrain=None, layers=(1, 0, 2), colors=True, trailing=b""):
    """A scene of a 3 x 2 x 2 volume, written here from the layout."""
    values = [float(i) + 0.25 for i in range(12)]
    values[4] = 2e10
    b = struct.pack("<2i", version, 1) + struct.pack("<3i", 3, 2, 2)
    b += struct.pack("<8f", 0, -5, 10, 20, 0, 30, 0, 11)
    b += struct.pack("<12f", *values)
    if colors:
        b += struct.pack("<2i", 767, 3)
        for v, rgb in ((0.0, (255, 0, 0)), (5.0, (0, 255, 0)), (10.0, (0, 0, 255))):
            b += struct.pack("<f3i", v, *rgb)
    else:
        b += struct.pack("<i", 0)
    b += struct.pack("<3I", 0, 0, 0) + struct.pack("<f", 7.5) + struct.pack("<3f", 0.5, -0.25, 0)
    b += struct.pack("<3f", 1, 1, 1) + struct.pack("<4i", 3, 4, 5, 6) + struct.pack("<3f", 1, 2, 1)
    b += b"\1\1\0" + struct.pack("<fi", 0.3, 255) + struct.pack("<ffii", 0.03, 0.015, 0xFFFFFF, 0xFFFF00)
    b += b"\1" * 12
    for t in titles:
        b += axis_record(t)
    for lo, hi in ((0, 20), (-5, 0), (10, 30)):
        b += struct.pack("<3di", lo, hi, (hi - lo) / 5, 0)
    b += b"\0"  # no annotations
    b += struct.pack("<3i", 0, 0, 0) + struct.pack("<7i", *([0] * 7))  # no slices; occupancy of 3 + 2 + 2
    if version == 1288:
        b += b"\1" + struct.pack("<f", 0.5) + struct.pack("<i", len(layers)) + struct.pack("<%di" % len(layers), *layers)
        b += struct.pack("<2i", 1 if terrain else 0, len(objects))
        if terrain:
            b += terrain
        for o in objects:
            b += o
    return b + trailing, values


class SceneRead:
    """An independent reader of what the tool writes: fields up to the layer states."""

    def __init__(self, data):
        self.d = data
        self.p = 0

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.d, self.p)
        self.p += struct.calcsize("<" + fmt)
        return v

    def read(self):
        out = {}
        out["version"], out["displayMode"], nx, ny, nz = self.take("5i")
        out["nx"], out["ny"], out["nz"] = nx, ny, nz
        ext = self.take("8f")
        out["extents"] = dict(zip(["xMin", "yMin", "zMin", "xMax", "yMax", "zMax", "valueMin", "valueMax"], ext))
        values = self.take("%df" % (nx * ny * nz))
        out["nodeSum"] = sum(values)
        out["nodeMin"], out["nodeMax"] = min(values), max(values)
        marker, count = self.take("2i")
        assert marker == 767
        out["colorCount"] = count
        out["colors"] = [list(self.take("f3i")) for _ in range(count)]
        self.take("3I")
        (out["viewDistance"],) = self.take("f")
        out["pan"] = list(self.take("3f"))
        self.take("3f4i3f3B")
        self.take("fi2f2i12B")
        titles = []
        for _ in range(3):
            self.take("7B2i")
            raw = self.d[self.p:self.p + 50]
            self.p += 50
            titles.append(raw.split(b"\0")[0].decode("gbk"))
        out["axisTitles"] = titles
        self.take("3di" * 3)
        (post,) = self.take("B")
        assert post == 0
        out["sliceCounts"] = list(self.take("3i"))
        self.take("%di" % (nx + ny + nz))
        self.take("Bf")
        (n,) = self.take("i")
        out["layerStates"] = list(self.take("%di" % n))
        terrain, objects = self.take("2i")
        out["terrainPresent"] = terrain == 1
        out["objectCount"] = objects
        return out


class SceneInfoTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def info(self, data, name="s.g3d"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return run("scene-info", path)

    def test_files_built_here(self):
        gbk = ["东西".encode("gbk"), "深度（米）".encode("gbk"), b"Z"]
        utf8 = ["东西".encode("utf-8"), b"Y", "高程".encode("utf-8")]
        solid = object_record(2, 2, 2, (2, 2, 2), [float(i) for i in range(8)], [])
        surface = object_record(1, 2, 3, (0, 0, 0), [0.5] * 6, [1.5] * 6)
        well = object_record(11, 1, 1, (0, 3, 0), [1.0, 2.0, 3.0], [4.0, 5.0, 6.0])
        empty_well = object_record(11, 1, 1, (0, 0, 0), [], [])
        terrain = object_record(10, 2, 2, (3, 2, 2), [0.0] * 4, [1.0] * 4)
        cases = [
            ("1288 with objects, GBK titles", 1288, gbk, [solid, surface, well, empty_well], terrain, True,
             ["东西", "深度（米）", "Z"]),
            ("1288, UTF-8 titles, trailing bytes", 1288, utf8, [], None, True, ["东西", "Y", "高程"]),
            ("8197", 8197, gbk, [], None, True, ["东西", "深度（米）", "Z"]),
            ("1288 without colours", 1288, gbk, [], None, False, ["东西", "深度（米）", "Z"]),
        ]
        for name, version, titles, objects, terr, colors, expected_titles in cases:
            with self.subTest(name):
                data, values = build_scene(version, titles, objects, terr, colors=colors,
                                           trailing=b"\7\7" if "trailing" in name else b"")
                code, out, err = self.info(data)
                self.assertEqual(code, 0, err)
                j = json.loads(out)
                self.assertEqual(j["version"], version)
                self.assertEqual(j["displayMode"], 1)
                self.assertEqual((j["nx"], j["ny"], j["nz"]), (3, 2, 2))
                self.assertEqual(j["extents"], {"xMin": 0, "yMin": -5, "zMin": 10, "xMax": 20, "yMax": 0,
                                                "zMax": 30, "valueMin": 0, "valueMax": 11})
                if colors:
                    self.assertEqual(j["colorCount"], 3)
                    self.assertEqual(j["colors"], [[0, 255, 0, 0], [5, 0, 255, 0], [10, 0, 0, 255]])
                else:
                    self.assertIsNone(j["colorCount"])
                    self.assertIsNone(j["colors"])
                self.assertEqual(j["viewDistance"], 7.5)
                self.assertEqual(j["pan"], [0.5, -0.25, 0])
                self.assertEqual(j["axisTitles"], expected_titles)
                self.assertEqual(j["sliceCounts"], [0, 0, 0])
                stored = [f32(v) for v in values]
                self.assertAlmostEqual(j["nodeSum"], sum(stored), delta=1)
                self.assertEqual(j["nodeMin"], min(stored))
                self.assertEqual(j["nodeMax"], max(stored))
                if version == 1288:
                    self.assertEqual(j["layerStates"], [1, 0, 2])
                    self.assertEqual(j["terrainPresent"], terr is not None)
                    self.assertEqual(j["objectCount"], len(objects))
                else:
                    self.assertIsNone(j["layerStates"])
                    self.assertIsNone(j["terrainPresent"])
                    self.assertIsNone(j["objectCount"])

    def test_damaged_files_are_refused(self):
        solid = object_record(2, 2, 2, (2, 2, 2), [float(i) for i in range(8)], [])
        good, _ = build_scene(1288, [b"X", b"Y", b"Z"], [solid])
        for n in list(range(0, 200, 7)) + list(range(len(good) - 250, len(good))):
            with self.subTest(cut=n):
                code, out, err = self.info(good[:n])
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertIn("读取文件错误！", err)
        counts = [
            ("nx 1", 8, 1, "读取文件错误！"),
            ("huge nz", 16, 0x7FFFFFFF, "读取文件错误！"),
            ("display mode 3", 4, 3, "读取文件错误！"),
            ("version", 0, 1300, "不支持的文件类型！"),
            ("colour count 501", 52 + 48 + 4, 501, "读取文件错误！"),
        ]
        for name, at, value, message in counts:
            with self.subTest(name):
                bad = bytearray(good)
                bad[at:at + 4] = struct.pack("<i", value)
                code, out, err = self.info(bytes(bad))
                self.assertEqual(code, 1)
                self.assertIn(message, err)
        # An object of a type outside 0..100 has its own message.
        bad = bytearray(good)
        at = len(good) - len(solid) + 4
        bad[at:at + 4] = struct.pack("<i", 101)
        code, _, err = self.info(bytes(bad))
        self.assertEqual(code, 1)
        self.assertIn("读取数据异常错误！", err)

    def test_scene_from_a_grid_read_back(self):
        grid = os.path.join(self.dir, "g.grd")
        values = [float(i % 7) for i in range(4 * 3 * 5)]
        values[9] = 1e11
        write_grid(grid, (4, 3, 5), (0, 30, -20, 0, 100, 140, 0, 6), values)
        for mode, number in (("voxel", 1), ("iso", 0)):
            with self.subTest(mode):
                scene = os.path.join(self.dir, mode + ".g3d")
                code, _, err = run("scene", grid, "--out", scene, "--mode", mode)
                self.assertEqual(code, 0, err)
                with open(scene, "rb") as f:
                    mine = SceneRead(f.read()).read()
                self.assertEqual(mine["version"], 1288)
                self.assertEqual(mine["displayMode"], number)
                self.assertEqual(mine["extents"]["zMax"], 140)
                self.assertEqual(mine["axisTitles"], ["X", "Y", "Z"])
                self.assertEqual(mine["colorCount"], 25)
                self.assertEqual(mine["colors"][0][0], 0)
                self.assertEqual(mine["colors"][24][0], 6)
                self.assertEqual(len(mine["layerStates"]), 25)
                code, out, err = run("scene-info", scene)
                self.assertEqual(code, 0, err)
                theirs = json.loads(out)
                for key, value in mine.items():
                    if key == "colors":
                        self.assertEqual(theirs[key], [[c[0], c[1], c[2], c[3]] for c in value])
                    elif key == "nodeSum":
                        self.assertAlmostEqual(theirs[key], value, delta=abs(value) * 1e-12 + 1e-6)
                    else:
                        self.assertEqual(theirs[key], value, key)
                # The scene draws the same frame as the grid it came from.
                a, b = os.path.join(self.dir, "a.png"), os.path.join(self.dir, "b.png")
                self.assertEqual(run("render", grid, "--mode", mode, "--size", "64,64", "--out", a)[0], 0)
                self.assertEqual(run("render", scene, "--size", "64,64", "--out", b)[0], 0)
                with open(a, "rb") as fa, open(b, "rb") as fb:
                    self.assertEqual(fa.read(), fb.read())
        self.assertEqual(run("render", scene, "--mode", "iso", "--out", a)[0], 2)


class VolumeModeSceneTests(unittest.TestCase):
    def test_volume_rendering_mode_is_kept_by_a_scene_and_drawn_again(self):
        """The scene keeps display mode 2; rendering the scene draws the same as the grid in that mode."""
        with tempfile.TemporaryDirectory() as d:
            grid = os.path.join(d, "g.grd")
            n = (12, 10, 8)
            write_grid(grid, n, (0, 11, 0, 9, 0, 7, 0, 1), [i / 960.0 for i in range(960)])
            scene = os.path.join(d, "v.g3d")
            code, _, err = run("scene", grid, "--out", scene, "--mode", "volume")
            self.assertEqual(code, 0, err)
            code, out, err = run("scene-info", scene)
            self.assertEqual(code, 0, err)
            self.assertEqual(json.loads(out)["displayMode"], 2)
            pics = []
            for src, extra in ((grid, ["--mode", "volume"]), (scene, [])):
                pic = os.path.join(d, "p%d.bmp" % len(pics))
                code, _, err = run("render", src, "--out", pic, "--size", "120,100", *extra)
                self.assertEqual(code, 0, err)
                with open(pic, "rb") as f:
                    pics.append(f.read())
            self.assertEqual(pics[0], pics[1])
            self.assertEqual(run("render", grid, "--out", os.path.join(d, "x.png"), "--mode", "rays")[0], 2)


class PointTableTests(unittest.TestCase):
    def test_table_byte_for_byte_and_read_back_without_blank_nodes(self):
        with tempfile.TemporaryDirectory() as d:
            grid = os.path.join(d, "g.grd")
            counts = (7, 3, 3)
            ext = (0.0, 500000.0, -1.5, 1.5, 10.0, 11.0, 0.0, 9.0)
            values = [f32(0.1 * i) for i in range(7 * 3 * 3)]
            values[3] = 2e10
            values[10] = -1e10
            write_grid(grid, counts, ext, values)
            table = os.path.join(d, "t.dat")
            code, out, err = run("points", grid, "--out", table)
            self.assertEqual(code, 0, err)
            self.assertEqual(json.loads(out), {"nodes": 63})
            lines = ["x,y,z,value\n"]
            step = [(ext[2 * a + 1] - ext[2 * a]) / (counts[a] - 1) for a in range(3)]
            n = 0
            for k in range(counts[2]):
                for j in range(counts[1]):
                    for i in range(counts[0]):
                        v = values[n]
                        v = 1e10 if (v >= 1e10 or v == f32(-1e10)) else v
                        lines.append("%f,%f,%f,%f\n" % (i * step[0] + ext[0], j * step[1] + ext[2],
                                                        k * step[2] + ext[4], v))
                        n += 1
            with open(table, "rb") as f:
                self.assertEqual(f.read().decode("ascii"), "".join(lines))
            self.assertIn("83333.333333,", "".join(lines))

            # Read back as a point file and gridded: every node with a value, no blank one.
            code, _, err = run("grid", table, "--out", os.path.join(d, "back.grd"), "--method", "0")
            self.assertEqual(code, 0, err)
            code, out, err = run("info", os.path.join(d, "back.grd"))
            self.assertEqual(code, 0, err)
            self.assertLess(json.loads(out)["max"], 1e9)

    def test_table_that_cannot_be_written(self):
        with tempfile.TemporaryDirectory() as d:
            grid = os.path.join(d, "g.grd")
            write_grid(grid, (2, 2, 2), (0, 1, 0, 1, 0, 1, 0, 1), [0.5] * 8)
            code, _, err = run("points", grid, "--out", os.path.join(d, "none", "t.dat"))
            self.assertEqual(code, 1)
            self.assertIn("无法建立文件", err)


if __name__ == "__main__":
    unittest.main()
