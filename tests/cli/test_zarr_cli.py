"""voxmira-cli convert and the chunked multiscale store, checked with python3-zarr
and dask: what we write reads as Zarr v2 (level 0 equal to the grid file node for
node, blanks as NaN, brick-shaped chunks, a pyramid halving every axis with the
mean of the non-blank children, the multiscales attribute), what zarr writes
(blosc, zlib, "/" separators, missing chunks) reads back through us, the commands
that read volumes take a store, and damaged stores are refused.

Runs with Debian's Python (python3-zarr, python3-dask)."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import warnings

import dask.array as da
import numpy as np
import zarr
from numcodecs import Blosc, Zlib, Zstd

from gridfiles import write_grid

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def grid_array(path):
    """The grid file's values as [k][j][i], blanks (>= 1e10, -1e10) as NaN."""
    with open(path, "rb") as f:
        raw = f.read()
    nx, ny, nz = np.frombuffer(raw[4:16], "<i4")
    v = np.frombuffer(raw[80:80 + 4 * nx * ny * nz], "<f4").reshape(nz, ny, nx).copy()
    v[(v >= 1e10) | (v == np.float32(-1e10))] = np.nan
    return v


def downsample(a):
    """Mean of the non-blank nodes of each 2x2x2 block (fewer at an odd edge)."""
    nz, ny, nx = a.shape
    p = np.full((nz + nz % 2, ny + ny % 2, nx + nx % 2), np.nan)
    p[:nz, :ny, :nx] = a
    b = p.reshape(p.shape[0] // 2, 2, p.shape[1] // 2, 2, p.shape[2] // 2, 2)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # all-NaN blocks
        return np.nanmean(b, axis=(1, 3, 5)).astype(np.float32)


class Store(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        # Odd counts, unequal per axis, several bricks per axis at --chunks 16;
        # blanks in both forms the program knows, one plane-sized blank hole.
        cls.nx, cls.ny, cls.nz = 37, 21, 70
        rng = np.random.default_rng(7)
        v = rng.normal(size=(cls.nz, cls.ny, cls.nx)).astype("<f4")
        v[3, 4, 5] = 1e20
        v[10, 0, 0] = -1e10
        v[40:42, :, :] = 1.7e38
        cls.grid = os.path.join(cls.tmp, "v.grd")
        cls.ext = (100.0, 460.0, -5.0, 15.0, 0.0, 69.0, -4.0, 4.5)
        write_grid(cls.grid, (cls.nx, cls.ny, cls.nz), cls.ext, v.ravel().tolist())
        cls.store = os.path.join(cls.tmp, "v.zarr")
        code, out, err = run("convert", cls.grid, "--out", cls.store, "--chunks", "16", "--memory-budget", "64M")
        assert code == 0, err
        cls.report = json.loads(out)
        cls.expected = grid_array(cls.grid)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_reads_as_zarr_with_its_pyramid(self):
        g = zarr.open_group(self.store, mode="r")
        ms = g.attrs["multiscales"][0]
        paths = [d["path"] for d in ms["datasets"]]
        self.assertEqual([a["name"] for a in ms["axes"]], ["z", "y", "x"])
        self.assertEqual(paths[0], "0")
        level = self.expected.astype(np.float64)
        shape = (self.nz, self.ny, self.nx)
        for i, p in enumerate(paths):
            a = g[p]
            self.assertEqual(a.shape, shape)
            self.assertEqual(a.chunks, (16, 16, 16))
            self.assertEqual(a.dtype, np.dtype("<f4"))
            self.assertIsInstance(a.compressor, Zstd)
            got = da.from_zarr(self.store, component=p).compute()
            if i == 0:
                np.testing.assert_array_equal(got, self.expected)
            else:
                level = downsample(level)
                np.testing.assert_allclose(got, level, rtol=1e-6, equal_nan=True)
            shape = tuple((n + 1) // 2 for n in shape)
        self.assertLessEqual(max(g[paths[-1]].shape), 64)
        self.assertGreater(max(g[paths[-2]].shape), 64)
        self.assertEqual(len(self.report["levels"]), len(paths))
        v = g.attrs["voxmira"]
        self.assertEqual([v[k] for k in ("xMin", "xMax", "yMin", "yMax", "zMin", "zMax", "valueMin", "valueMax")],
                         list(self.ext))
        self.assertEqual(v["blank"], int(np.isnan(self.expected).sum()))
        self.assertAlmostEqual(v["min"], float(np.nanmin(self.expected)))
        scale = ms["datasets"][0]["coordinateTransformations"][0]["scale"]
        self.assertAlmostEqual(scale[2], (460.0 - 100.0) / (self.nx - 1))

    def test_commands_read_the_store_as_the_file(self):
        colors = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "color", "rainbow.clr")
        # info, classes, cut and isosurface --stats stream the store.
        for cmd, code in ((["info"], 0), (["classes"], 0), (["classes", "--colors", colors], 0),
                          (["isosurface", "--stats"], 0), (["cut", "--box", "150,300,-2,10,5,50"], 0),
                          (["cut", "--box", "-1e9,1e9,-1e9,1e9,30,30"], 0), (["cut", "--box", "0,0,0,0,0,0"], 0),
                          (["cut", "--box", "460,460,15,15,69,69"], 0), (["cut", "--box", "500,600,0,1,0,1"], 0),
                          (["cut", "--box", "300,150,0,1,0,1"], 1)):
            with self.subTest(cmd=cmd):
                a = run(cmd[0], self.grid, *cmd[1:])
                b = run(cmd[0], self.store, *cmd[1:])
                self.assertEqual(a[0], code, a[2])
                self.assertEqual(a, b)
        # Untilted slices of a store read only their planes; tilted ones the volume.
        for axis, index, tilt, ext in (("x", 36, 0, "csv"), ("y", 0, 0, "grd"), ("z", 41, 0, "csv"), ("z", 20, 0, "grd"),
                                       ("y", 10, 30, "csv")):
            with self.subTest(slice=(axis, index, tilt, ext)):
                outs = [os.path.join(self.tmp, "s%d.%s" % (i, ext)) for i in (0, 1)]
                reports = []
                for src, out in zip((self.grid, self.store), outs):
                    code, report, err = run("slice", src, "--axis", axis, "--index", str(index), "--tilt", str(tilt),
                                            "--out", out)
                    self.assertEqual(code, 0, err)
                    reports.append(report)
                self.assertEqual(reports[0], reports[1])
                texts = []
                for out in outs:
                    with open(out, "rb") as f:
                        texts.append(f.read())
                self.assertEqual(texts[0], texts[1])
        for index in ("-1", "70"):
            self.assertEqual(run("slice", self.grid, "--axis", "z", "--index", index, "--out", "x.csv")[0],
                             run("slice", self.store, "--axis", "z", "--index", index, "--out", "x.csv")[0])

    def test_isosurface_figures_of_the_store_equal_the_meshes(self):
        # Slabs of one plane up to the whole volume; a volume with classes touching every face.
        for budget in ("8K", "40K", "1G"):
            with self.subTest(budget=budget):
                a = run("isosurface", self.grid, "--stats")
                b = run("isosurface", self.store, "--stats", "--memory-budget", budget)
                self.assertEqual(a[0], 0, a[2])
                self.assertEqual(a, b)
        meshes = json.loads(run("isosurface", self.grid, "--stats")[1])
        self.assertGreater(len(meshes), 5)

    def test_render_shows_the_finest_level_that_fits(self):
        pics = {}
        for name, src, budget in (("file", self.grid, "1G"), ("fine", self.store, "1G"), ("coarse", self.store, "100K")):
            out = os.path.join(self.tmp, name + ".png")
            code, _, err = run("render", src, "--out", out, "--size", "200,150", "--memory-budget", budget)
            self.assertEqual(code, 0, err)
            with open(out, "rb") as f:
                pics[name] = f.read()
            if src == self.store:
                levels = len(self.report["levels"])
                self.assertIn("store level %d shown" % (0 if name == "fine" else levels - 1), err)
        self.assertEqual(pics["file"], pics["fine"])
        self.assertNotEqual(pics["file"], pics["coarse"])

    def test_process_on_the_store_equals_the_file(self):
        # Budgets small enough for many slabs of a few planes (one plane is 3 KiB).
        for step in (["--edge"], ["--filter", "1,27"], ["--filter", "3,7"], ["--coherence", "0,0,3"],
                     ["--coherence", "1,1,2"], ["--coherence", "2,4,1"]):
            for budget in ("20K", "200K"):
                with self.subTest(step=step, budget=budget):
                    want = os.path.join(self.tmp, "p-file.grd")
                    got = os.path.join(self.tmp, "p-store.grd")
                    a = run("process", self.grid, "--out", want, *step)
                    b = run("process", self.store, "--out", got, *step, "--memory-budget", budget)
                    self.assertEqual(a[0], 0, a[2])
                    self.assertEqual(a[:2], b[:2])
                    with open(want, "rb") as f1, open(got, "rb") as f2:
                        self.assertEqual(f1.read(), f2.read())
        # Into a store: the same values, 1e10 (not computed) as NaN.
        zs = os.path.join(self.tmp, "p.zarr")
        code, _, err = run("process", self.store, "--out", zs, "--coherence", "1,0,2", "--memory-budget", "20K")
        self.assertEqual(code, 0, err)
        run("process", self.grid, "--out", want, "--coherence", "1,0,2")
        np.testing.assert_array_equal(da.from_zarr(zs, component="0").compute(), grid_array(want))

    def test_a_grid_file_over_the_budget_streams_as_a_store_does(self):
        # Budgets of a few planes (one plane is 3 KiB, the file 213 KiB): the file is read in place
        # slab by slab, the results those of reading it whole.
        colors = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "color", "rainbow.clr")
        cases = [["info"], ["classes", "--colors", colors], ["isosurface", "--stats"],
                 ["cut", "--box", "150,300,-2,10,5,50"], ["cut", "--box", "300,150,0,1,0,1"]]
        for cmd in cases:
            for budget in ("8K", "40K"):
                with self.subTest(cmd=cmd, budget=budget):
                    a = run(cmd[0], self.grid, *cmd[1:])
                    self.assertEqual(run(cmd[0], self.grid, *cmd[1:], "--memory-budget", budget), a)
        files = []
        for args in (["slice", "--axis", "x", "--index", "36", "--out", "s%d.csv"],
                     ["slice", "--axis", "z", "--index", "41", "--out", "s%d.grd"],
                     ["process", "--coherence", "1,1,2", "--out", "p%d.grd"], ["process", "--edge", "--out", "p%d.zarr"]):
            with self.subTest(args=args):
                outs = [os.path.join(self.tmp, args[-1] % i) for i in (0, 1)]
                a = run(args[0], self.grid, *args[1:-1], outs[0])
                b = run(args[0], self.grid, *args[1:-1], outs[1], "--memory-budget", "20K")
                self.assertEqual(a[0], 0, a[2])
                self.assertEqual(a[:2], b[:2])
                if outs[0].endswith(".zarr"):
                    np.testing.assert_array_equal(da.from_zarr(outs[1], component="0").compute(),
                                                  da.from_zarr(outs[0], component="0").compute())
                else:
                    with open(outs[0], "rb") as f0, open(outs[1], "rb") as f1:
                        self.assertEqual(f0.read(), f1.read())
        # Cut short: the damaged file's message, as when it is read whole.
        short = os.path.join(self.tmp, "short.grd")
        with open(self.grid, "rb") as f, open(short, "wb") as g:
            g.write(f.read()[:-4])
        for cmd in (["info"], ["isosurface", "--stats"], ["process", "--edge", "--out", os.path.join(self.tmp, "x.grd")]):
            with self.subTest(short=cmd):
                code, _, err = run(cmd[0], short, *cmd[1:], "--memory-budget", "8K")
                self.assertEqual(code, 1)
                self.assertIn("文件格式不对", err)

    def test_back_to_other_formats(self):
        for name in ("back.grd", "back.vti", "again.zarr"):
            with self.subTest(out=name):
                out = os.path.join(self.tmp, name)
                code, _, err = run("convert", self.store, "--out", out, "--memory-budget", "1M")
                self.assertEqual(code, 0, err)
                if not name.endswith(".vti"):  # info reads grids and stores
                    code, a, _ = run("info", out)
                    self.assertEqual(json.loads(a), json.loads(run("info", self.grid)[1]))
        np.testing.assert_array_equal(grid_array(os.path.join(self.tmp, "back.grd")), self.expected)
        # A .vti goes into a store through memory.
        code, _, err = run("convert", os.path.join(self.tmp, "back.vti"), "--out", os.path.join(self.tmp, "vti.zarr"))
        self.assertEqual(code, 0, err)
        np.testing.assert_array_equal(da.from_zarr(os.path.join(self.tmp, "vti.zarr"), component="0").compute(),
                                      self.expected)

    def test_stores_written_by_zarr(self):
        data = self.expected
        cases = [
            ("blosc-lz4", dict(compressor=Blosc(cname="lz4", shuffle=Blosc.SHUFFLE)), False),
            ("blosc-zstd", dict(compressor=Blosc(cname="zstd", shuffle=Blosc.BITSHUFFLE)), False),
            ("zlib-slash", dict(compressor=Zlib(level=5), dimension_separator="/"), False),
            ("raw", dict(compressor=None), False),
            ("missing-chunks", dict(compressor=Zstd(level=3), write_empty_chunks=False), True),
        ]
        for name, kw, holes in cases:
            with self.subTest(store=name):
                path = os.path.join(self.tmp, name + ".zarr")
                g = zarr.open_group(path, mode="w")
                d = data.copy()
                if holes:
                    d[:32] = np.nan  # whole bricks of NaN: zarr leaves them out
                a = g.create_dataset("0", shape=d.shape, chunks=(16, 8, 32), dtype="<f4", fill_value=np.nan, **kw)
                a[:] = d
                g.attrs["multiscales"] = [{"version": "0.4", "datasets": [{"path": "0"}]}]
                out = os.path.join(self.tmp, name + ".grd")
                code, _, err = run("convert", path, "--out", out)
                self.assertEqual(code, 0, err)
                np.testing.assert_array_equal(grid_array(out), d)

    def test_damaged_stores_are_refused(self):
        def damaged(name, change):
            path = os.path.join(self.tmp, name)
            shutil.copytree(self.store, path)
            change(path)
            return path

        def rewrite(path, rel, f):
            with open(os.path.join(path, rel)) as fh:
                meta = json.load(fh)
            f(meta)
            with open(os.path.join(path, rel), "w") as fh:
                json.dump(meta, fh)

        def put(path, data):
            with open(path, "wb" if isinstance(data, bytes) else "w") as fh:
                fh.write(data)

        def truncate(p):
            chunk = os.path.join(p, "0", "1.0.1")
            with open(chunk, "rb") as fh:
                data = fh.read()
            put(chunk, data[: len(data) // 2])

        cases = {
            "truncated-chunk": truncate,
            "garbage-chunk": lambda p: put(os.path.join(p, "0", "0.0.0"), b"\x28\xb5\x2f\xfd" + b"x" * 100),
            "not-json": lambda p: put(os.path.join(p, "0", ".zarray"), "{shape"),
            "float64": lambda p: rewrite(p, "0/.zarray", lambda m: m.update(dtype="<f8")),
            "two-axes": lambda p: rewrite(p, "0/.zarray", lambda m: m.update(shape=[70, 21], chunks=[16, 16])),
            "huge-chunks": lambda p: rewrite(p, "0/.zarray", lambda m: m.update(chunks=[4096, 4096, 4096])),
            "unknown-codec": lambda p: rewrite(p, "0/.zarray", lambda m: m.update(compressor={"id": "lzma"})),
            "escaping-path": lambda p: rewrite(
                p, ".zattrs", lambda m: m["multiscales"][0]["datasets"][0].update(path="../v.zarr/0")),
        }
        for name, change in cases.items():
            with self.subTest(damage=name):
                path = damaged(name + ".zarr", change)
                out = os.path.join(self.tmp, name + ".grd")
                for cmd in (["info", path], ["convert", path, "--out", out], ["classes", path]):
                    code, stdout, err = run(*cmd)
                    self.assertEqual(code, 1, (cmd, err))
                    self.assertIn("文件格式不对！", err)
                    self.assertEqual(stdout, "")
                self.assertFalse(os.path.exists(out))

    def test_output_that_is_not_a_store_is_kept(self):
        folder = os.path.join(self.tmp, "mine.zarr")
        os.makedirs(folder)
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("mine")
        code, _, err = run("convert", self.grid, "--out", folder)
        self.assertEqual(code, 1)
        self.assertEqual(os.listdir(folder), ["notes.txt"])
        # An existing store is replaced whole, and nothing is left beside it.
        code, _, err = run("convert", self.grid, "--out", self.store, "--chunks", "16")
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n.startswith("v.zarr")), ["v.zarr"])

    def test_demo_volume_rounded_and_straight_into_a_store(self):
        d = os.path.join(self.tmp, "demo")
        step = 2.0 ** -10
        for extra in ([], ["--store"]):
            code, _, err = run("demo", d, "--size", "80", "--step", repr(step), *extra)
            self.assertEqual(code, 0, err)
        v = grid_array(os.path.join(d, "demo.grd"))
        self.assertEqual(v.shape, (80, 80, 80))
        np.testing.assert_array_equal(np.round(v / step) * step, v)  # every value a whole multiple of the step
        self.assertGreater(len(np.unique(v)), 1000)
        # The store the demo writes holds the grid's very values, as its conversion does.
        level0 = zarr.open_group(os.path.join(d, "demo.zarr"), mode="r")["0"][:]
        np.testing.assert_array_equal(level0, v)
        self.assertEqual(run("convert", os.path.join(d, "demo.grd"), "--out", os.path.join(d, "c.zarr"))[0], 0)
        np.testing.assert_array_equal(zarr.open_group(os.path.join(d, "c.zarr"), mode="r")["1"][:],
                                      zarr.open_group(os.path.join(d, "demo.zarr"), mode="r")["1"][:])
        for args in (["--size", "4097"], ["--size", "1"], ["--size", "8", "--step", "0"], ["--size", "8", "--step", "x"],
                     ["--step", "0.5"], ["--store"]):
            with self.subTest(args=args):
                self.assertEqual(run("demo", os.path.join(self.tmp, "bad"), *args)[0], 2)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "bad")))

    def test_bad_usage(self):
        for args in (["--memory-budget", "lots"], ["--memory-budget", "0"], ["--memory-budget=lots"], ["--chunks", "3"],
                     ["--chunks", "x"]):
            with self.subTest(args=args):
                code, _, _ = run("convert", self.grid, "--out", os.path.join(self.tmp, "u.zarr"), *args)
                self.assertEqual(code, 2)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "u.zarr")))


if __name__ == "__main__":
    unittest.main()
