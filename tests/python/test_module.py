"""The voxmira Python module, from the build, against the batch tool on the
same inputs: readers and writers, every processing kernel, classes, cut,
isosurfaces, slices, gridding and pictures, errors, progress and cancel,
and two threads computing at once."""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import numpy as np

import voxmira

CLI = os.environ.get("VOXCLI", "voxmira-cli")
DIR = None


def setUpModule():
    global DIR
    DIR = tempfile.mkdtemp(prefix="voxmira-py-")
    subprocess.run([CLI, "demo", DIR], check=True, capture_output=True)
    os.mkdir(os.path.join(DIR, "smooth"))
    subprocess.run([CLI, "demo", os.path.join(DIR, "smooth"), "--size", "64"], check=True, capture_output=True)


def tearDownModule():
    shutil.rmtree(DIR, ignore_errors=True)


def path(*parts):
    return os.path.join(DIR, *parts)


def cli(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def grid_bytes(p):
    with open(p, "rb") as f:
        return f.read()


def raw_grid(p):
    """Header and values of a grid file, read here without the program."""
    data = grid_bytes(p)
    nx, ny, nz = struct.unpack_from("<3i", data, 4)
    ext = struct.unpack_from("<8d", data, 16)
    values = np.frombuffer(data, dtype="<f4", offset=80, count=nx * ny * nz).reshape(nz, ny, nx)
    return (nx, ny, nz), ext, values


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


class Reading(unittest.TestCase):
    def test_grid_values_extents_and_blanks(self):
        vol = voxmira.read_volume(path("demo.grd"))
        (nx, ny, nz), ext, raw = raw_grid(path("demo.grd"))
        self.assertEqual(vol.values.shape, (nz, ny, nx))
        self.assertEqual(vol.values.dtype, np.float32)
        self.assertTrue(vol.values.flags.c_contiguous)
        keys = ("xMin", "xMax", "yMin", "yMax", "zMin", "zMax", "valueMin", "valueMax")
        self.assertEqual(tuple(vol.extents[k] for k in keys), ext)
        blank = raw >= np.float32(1e10)
        self.assertGreater(blank.sum(), 0)  # the demo has blank nodes
        self.assertTrue(np.isnan(vol.values[blank]).all())
        self.assertTrue(same_bits(vol.values[~blank], raw[~blank]))
        # node (i, j, k) at values[k, j, i]
        i, j, k = 7, 3, 11
        self.assertEqual(vol.values[k, j, i], raw.reshape(-1)[i + nx * (j + ny * k)])

    def test_every_blank_mark_reads_as_nan(self):
        # -1e10, 1e10, above 1e10 and NaN in the file all hold no value.
        vals = np.arange(8, dtype="<f4")
        vals[[1, 2, 3, 4]] = [-1e10, 1e10, 3e12, np.nan]
        p = path("blanks.grd")
        with open(p, "wb") as f:
            f.write(b"DSGD" + struct.pack("<3i", 2, 2, 2) + struct.pack("<8d", 0, 1, 0, 1, 0, 1, 0, 7))
            f.write(vals.tobytes())
        got = voxmira.read_volume(p).values.reshape(-1)
        self.assertTrue(np.isnan(got[[1, 2, 3, 4]]).all())
        self.assertEqual(got[[0, 5, 6, 7]].tolist(), [0, 5, 6, 7])

    def test_errors_carry_the_programs_message(self):
        with open(path("bad.grd"), "wb") as f:
            f.write(b"XXXX" + b"\0" * 100)
        with open(path("short.grd"), "wb") as f:
            f.write(b"DSGD" + struct.pack("<3i", 10, 10, 10) + struct.pack("<8d", 0, 1, 0, 1, 0, 1, 0, 1))
        cases = [
            (path("missing.grd"), "打开文件出错！"),
            (DIR, "打开文件出错！"),
            (path("bad.grd"), "文件格式不对！"),
            (path("short.grd"), "文件格式不对！"),
            (path("points.dat"), "文件格式不对！这是三维数据文件（散点数据），请用“文件”→“打开”打开并网格化。"),
        ]
        for p, message in cases:
            with self.subTest(p=p):
                with self.assertRaises(voxmira.Error) as e:
                    voxmira.read_volume(p)
                self.assertEqual(str(e.exception), message)
        self.assertTrue(issubclass(voxmira.Error, Exception))
        self.assertTrue(issubclass(voxmira.Cancelled, voxmira.Error))

    def test_write_round_trips_and_marks_blanks_as_the_files_do(self):
        vol = voxmira.read_volume(path("demo.grd"))
        for name in ("out.grd", "out.vti"):
            with self.subTest(name=name):
                voxmira.write_volume(path(name), vol.values, vol.extents)
                back = voxmira.read_volume(path(name))
                self.assertTrue(same_bits(back.values, vol.values))
                self.assertEqual(back.extents, vol.extents)
        # The grid file marks a node without a value with 1e10, as the batch tool writes it.
        _, _, raw = raw_grid(path("out.grd"))
        self.assertTrue((raw[np.isnan(vol.values)] == np.float32(1e10)).all())
        with self.assertRaises(voxmira.Error) as e:
            voxmira.write_volume(path("out.xyz"), vol.values, vol.extents)
        self.assertEqual(str(e.exception), "不支持的文件类型！")
        with self.assertRaises(voxmira.Error):
            voxmira.write_volume(path("out.grd"), np.zeros((4, 4), np.float32))

    def test_zarr_store_in_and_out(self):
        import zarr
        vol = voxmira.read_volume(path("demo.grd"))
        store = path("demo.zarr")
        voxmira.write_volume(store, vol)
        group = zarr.open_group(store, mode="r")
        self.assertTrue(same_bits(group["0"][...], vol.values))
        grid = group.attrs["voxmira"]
        self.assertEqual({k: grid[k] for k in vol.extents}, vol.extents)
        back = voxmira.read_volume(store)
        self.assertTrue(same_bits(back.values, vol.values))
        self.assertEqual(back.extents, vol.extents)


KERNELS = (
    [(["--edge"], dict(edge=True))]
    + [(["--filter", f"{t},{w}"], dict(filter=(t, w))) for t in (1, 2, 3) for w in (7, 19, 27)]
    + [(["--coherence", f"{a},{s},{w}"], dict(coherence=(a, s, w)))
       for a, s, w in ((0, 0, 3), (0, 4, 2), (1, 1, 5), (1, 3, 1), (2, 2, 4), (2, 4, 3), (2, 0, 1))]
)


class Processing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.vol = voxmira.read_volume(path("demo.grd"))

    def test_every_kernel_bit_for_bit_the_batch_tools(self):
        for args, kw in KERNELS:
            with self.subTest(args=args):
                out, info = voxmira.process(self.vol, **kw)
                code, stdout, err = cli("process", path("demo.grd"), "--out", path("cli.grd"), *args)
                self.assertEqual(code, 0, err)
                self.assertEqual(info, json.loads(stdout))
                ref = voxmira.read_volume(path("cli.grd"))
                self.assertTrue(same_bits(out.values, ref.values))
                self.assertEqual(out.extents, ref.extents)
                # Written back, the file is the batch tool's byte for byte.
                voxmira.write_volume(path("py.grd"), out)
                self.assertEqual(grid_bytes(path("py.grd")), grid_bytes(path("cli.grd")))

    def test_inputs_are_read_in_place_and_left_as_they_were(self):
        values = self.vol.values
        before = values.copy()
        ref, _ = voxmira.process(self.vol, coherence=(1, 0, 2))
        self.assertTrue(same_bits(values, before))
        # -1e10 blanks (as the core stores them), a float64 copy and a strided
        # view give the same result as the NaN-blank float32 array.
        stored = np.where(np.isnan(values), np.float32(-1e10), values)
        for variant in (stored, values.astype(np.float64), np.asfortranarray(values)):
            out, _ = voxmira.process(variant, extents=self.vol.extents, coherence=(1, 0, 2))
            self.assertTrue(same_bits(out.values, ref.values))

    def test_defaults_and_bad_arguments(self):
        vals = np.random.default_rng(1).random((6, 7, 8), dtype=np.float32)
        out, info = voxmira.process(vals, edge=True)
        self.assertEqual(out.extents["xMax"], 7.0)
        self.assertEqual(out.extents["valueMin"], float(vals.min()))
        self.assertEqual(info["computed"], 4 * 5 * 6)
        self.assertTrue(np.isnan(out.values[0]).all() and np.isnan(out.values[:, :, -1]).all())
        # Nodes no kernel reads give no value range either: the same range as a Volume's.
        holes = vals.copy()
        holes.reshape(-1)[[0, 1, 2, 3]] = [-np.inf, np.inf, np.nan, -1e10]
        out, _ = voxmira.process(holes, filter=(3, 7))
        self.assertEqual(out.extents["valueMin"], float(vals.reshape(-1)[4:].min()))
        self.assertEqual(out.extents["valueMin"], voxmira.Volume(holes).extents["valueMin"])
        self.assertTrue(np.isfinite(out.values[1:-1, 1:-1, 1:-1]).any())
        for kw in (dict(), dict(edge=True, filter=(1, 7)), dict(filter=(4, 7)), dict(filter=(1, 8)),
                   dict(coherence=(3, 0, 1)), dict(coherence=(0, 5, 1)), dict(coherence=(0, 0)),
                   dict(coherence=(0, 0, 0))):
            with self.subTest(kw=kw), self.assertRaises(ValueError):
                voxmira.process(vals, **kw)
        with self.assertRaises(voxmira.Error):
            voxmira.process(vals[0], edge=True)

    def test_progress_rises_and_false_cancels(self):
        seen = []

        def record(fraction, caption):
            seen.append((fraction, caption))
            return True

        voxmira.process(self.vol, coherence=(0, 0, 2), progress=record)
        fractions = [f for f, _ in seen]
        self.assertGreater(len(fractions), 3)
        self.assertEqual(fractions, sorted(fractions))
        self.assertEqual((fractions[0], fractions[-1]), (0.0, 1.0))
        self.assertEqual({c for _, c in seen}, {"计算中..."})
        for kw in (dict(coherence=(2, 4, 3)), dict(edge=True), dict(filter=(2, 27))):
            calls = []
            with self.subTest(kw=kw), self.assertRaises(voxmira.Cancelled):
                voxmira.process(self.vol, progress=lambda f, c: calls.append(c) or len(calls) < 3, **kw)
            self.assertEqual(len(calls), 3)  # nothing is reported after the stop
            self.assertEqual(set(calls), {"计算中..."})  # the program's caption for every step
        # An exception raised by the callable stops the work and comes out as it is.
        def fail(fraction, caption):
            raise KeyError("stop here")

        with self.assertRaises(KeyError):
            voxmira.process(self.vol, coherence=(0, 0, 2), progress=fail)
        # Reading stops too, and classifying.
        with self.assertRaises(voxmira.Cancelled):
            voxmira.read_volume(path("smooth", "demo.grd"), progress=lambda f, c: f < 0.2)
        with self.assertRaises(voxmira.Cancelled):
            voxmira.classify(self.vol, progress=lambda f, c: False)

    def test_two_threads_compute_at_once(self):
        big = voxmira.read_volume(path("smooth", "demo.grd"))
        job = dict(coherence=(0, 4, 5), threads=1)
        expected = voxmira.process(big, **job)[0].values
        results, spans = [None, None], [None, None]

        def run(n):
            start = time.perf_counter()
            results[n] = voxmira.process(big, **job)[0].values
            spans[n] = time.perf_counter() - start

        # Two kernels in two threads, and this thread keeps running Python
        # meanwhile: a kernel holding the GIL would stop it for its whole run.
        threads = [threading.Thread(target=run, args=(n,)) for n in range(2)]
        ticks = [time.perf_counter()]
        for t in threads:
            t.start()
        while any(t.is_alive() for t in threads):
            time.sleep(0.001)
            ticks.append(time.perf_counter())
        for t in threads:
            t.join()
        for got in results:
            self.assertTrue(same_bits(got, expected))
        self.assertLess(np.diff(ticks).max(), 0.3 * min(spans))


class Display(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.vol = voxmira.read_volume(path("demo.grd"))

    def test_classes_as_the_batch_tool(self):
        classes, scale, histogram = voxmira.classify(self.vol)
        code, out, err = cli("classes", path("demo.grd"))
        self.assertEqual(code, 0, err)
        ref = json.loads(out)
        self.assertEqual(scale, ref["values"])
        self.assertEqual({str(k): v for k, v in histogram.items()}, ref["histogram"])
        counts = dict(zip(*np.unique(classes, return_counts=True)))
        self.assertEqual({str(k): int(v) for k, v in counts.items()}, ref["histogram"])

    def test_cut_as_the_batch_tool(self):
        for box in ((100, 300, -300, -100, 50, 250), (-1000, 1000, -50, 0, 0, 0), (0, 0, 0, 0, 0, 0)):
            with self.subTest(box=box):
                classes, removed, clamped, histogram = voxmira.cut(self.vol, box)
                code, out, err = cli("cut", path("demo.grd"), "--box", ",".join(map(str, box)))
                self.assertEqual(code, 0, err)
                ref = json.loads(out)
                self.assertEqual(removed, ref["removed"])
                self.assertEqual(list(clamped), ref["box"])
                self.assertEqual({str(k): v for k, v in histogram.items()}, ref["histogram"])
                self.assertEqual(int((classes == -100).sum()), removed)
        with self.assertRaises(voxmira.Error) as e:
            voxmira.cut(self.vol, (300, 100, 0, 0, 0, 0))
        self.assertEqual(str(e.exception), "切割体大小设置不正确！")

    def test_isosurfaces_as_the_batch_tool(self):
        meshes = voxmira.isosurfaces(self.vol)
        code, out, err = cli("isosurface", path("demo.grd"), "--stats")
        self.assertEqual(code, 0, err)
        ref = json.loads(out)
        self.assertEqual([(m["class"], len(m["indices"]), len(m["sides"]), len(m["vertices"])) for m in meshes],
                         [(r["class"], r["vertices"], r["polygons"], r["shared"]) for r in ref])
        e = self.vol.extents
        for m in meshes:
            v = m["vertices"]
            self.assertEqual(v.dtype, np.float32)
            # Surfaces close a node's spacing beyond the outer nodes at most.
            dx = (e["xMax"] - e["xMin"]) / (self.vol.nx - 1)
            self.assertTrue((v[:, 0] >= e["xMin"] - dx).all() and (v[:, 0] <= e["xMax"] + dx).all())
            # faces: count, then the indices, polygon after polygon
            faces, at = m["faces"], 0
            for sides in m["sides"][:50]:
                self.assertEqual(faces[at], sides)
                at += 1 + sides
            self.assertEqual(len(faces), len(m["indices"]) + len(m["sides"]))
            self.assertLess(int(m["indices"].max()), len(v))

    def test_slice_as_the_batch_tool(self):
        for axis, index, tilt, name in (("x", 10, 0, "s.grd"), ("y", 5, 30, "s.txt"), ("z", 49, -45, "s2.grd")):
            with self.subTest(axis=axis, tilt=tilt):
                image, info = voxmira.slice(self.vol, axis, index, tilt=tilt, out=path("py-" + name))
                code, out, err = cli("slice", path("demo.grd"), "--axis", axis, "--index", str(index),
                                     "--tilt", str(tilt), "--out", path("cli-" + name))
                self.assertEqual(code, 0, err)
                self.assertEqual(info, json.loads(out))
                self.assertEqual(grid_bytes(path("py-" + name)), grid_bytes(path("cli-" + name)))
                self.assertEqual(image.shape, (info["rows"], info["columns"]))
        with self.assertRaises(IndexError):
            voxmira.slice(self.vol, "x", 60, out=path("never.grd"))
        self.assertFalse(os.path.exists(path("never.grd")))

    def test_gridding_as_the_batch_tool(self):
        points = np.loadtxt(path("points.dat"), skiprows=1)
        for method, extra in ((0, []), (3, ["--lines", "12,9,10"]), (4, ["--lines", "8,8,8"])):
            with self.subTest(method=method):
                lines = tuple(int(x) for x in extra[1].split(",")) if extra else None
                vol, info = voxmira.grid_points(points, method, lines=lines)
                code, out, err = cli("grid", path("points.dat"), "--out", path("g.grd"), "--method", str(method),
                                     *extra)
                self.assertEqual(code, 0, err)
                self.assertEqual(info["points"], json.loads(out)["points"])
                ref = voxmira.read_volume(path("g.grd"))
                self.assertTrue(same_bits(vol.values, ref.values))
                self.assertEqual(vol.extents, ref.extents)
        with self.assertRaises(ValueError):
            voxmira.grid_points(points[:, :2], 0)

    def test_picture_as_the_batch_tool(self):
        voxmira.render(self.vol, path("py.png"), size=(200, 160), mode="iso", rotate=(20, 30, 0))
        code, _, err = cli("render", path("demo.grd"), "--out", path("cli.png"), "--size", "200,160",
                           "--mode", "iso", "--rotate", "20,30,0")
        self.assertEqual(code, 0, err)
        self.assertEqual(grid_bytes(path("py.png")), grid_bytes(path("cli.png")))
        voxmira.render(path("demo.grd"), path("py2.png"), size=(120, 100))
        cli("render", path("demo.grd"), "--out", path("cli2.png"), "--size", "120,100")
        self.assertEqual(grid_bytes(path("py2.png")), grid_bytes(path("cli2.png")))
        voxmira.render(self.vol, path("py3.png"), size=(120, 100), mode="volume", opacity=0.3)
        cli("render", path("demo.grd"), "--out", path("cli3.png"), "--size", "120,100", "--mode", "volume",
            "--opacity", "0.3")
        self.assertEqual(grid_bytes(path("py3.png")), grid_bytes(path("cli3.png")))
        with self.assertRaises(voxmira.Error) as e:
            voxmira.render(path("missing.grd"), path("x.png"))
        self.assertEqual(str(e.exception), "打开文件出错！")


class Package(unittest.TestCase):
    def test_docstrings_everywhere(self):
        import voxmira.distributed as vd
        for mod in (voxmira, vd):
            for name in mod.__all__:
                with self.subTest(name=name):
                    obj = getattr(mod, name)
                    if callable(obj):
                        self.assertTrue((obj.__doc__ or "").strip(), name)
        for name in dir(voxmira._core):
            if not name.startswith("_"):
                self.assertTrue((getattr(voxmira._core, name).__doc__ or "").strip(), name)

    def test_imports_from_the_build_with_debians_python(self):
        env = dict(os.environ)
        p = subprocess.run(["/usr/bin/python3", "-c", "import voxmira; print(voxmira.__file__)"],
                           capture_output=True, text=True, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)


if __name__ == "__main__":
    unittest.main()
