"""voxmira-cli writing volumes: a chunked store goes out to every volume format
slab by slab under a small memory budget, byte for byte what the write of the
volume in memory gives (convert and export); points and tilted slices of a
store equal those of the file; process writes the format OUT names; a volume
that would have to be read whole beyond --memory-budget is refused.

Runs with Debian's Python."""
import json
import os
import resource
import signal
import shutil
import struct
import subprocess
import tempfile
import unittest

from gridfiles import write_grid

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def contents(folder):
    """Every file under a folder by relative path (a store's chunks included)."""
    out = {}
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            with open(path, "rb") as fh:
                out[os.path.relpath(path, folder)] = fh.read()
    return out


class Writers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        # Several bricks per axis at --chunks 8; blanks; spacings SEG-Y takes.
        cls.nx, cls.ny, cls.nz = 19, 12, 27
        values = []
        for k in range(cls.nz):
            for j in range(cls.ny):
                for i in range(cls.nx):
                    values.append(((i * 7 + j * 3 + k * 5) % 31) * 0.1 - 1.0)
        values[5] = 1e20
        values[400] = -1e10
        cls.grid = os.path.join(cls.tmp, "v.grd")
        write_grid(cls.grid, (cls.nx, cls.ny, cls.nz), (0.0, 180.0, -22.0, 0.0, 1000.0, 1026.0, -1.0, 2.0), values)
        cls.store = os.path.join(cls.tmp, "v.zarr")
        code, _, err = run("convert", cls.grid, "--out", cls.store, "--chunks", "8")
        assert code == 0, err
        # One plane is 912 bytes: slabs of a few planes, a part-filled last one.
        cls.budget = "12K"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def folder(self, name):
        path = os.path.join(self.tmp, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def test_a_store_goes_out_to_every_format_as_the_volume_in_memory(self):
        for ext in ("grd", "vti", "sgy", "nc", "vo", "zarr"):
            with self.subTest(ext=ext):
                want = self.folder("want")
                code, report, err = run("export", self.grid, "--out", os.path.join(want, "out." + ext))
                self.assertEqual(code, 0, err)
                # From the store, and from the grid file read in place (larger than the budget).
                for cmd, src in (("convert", self.store), ("export", self.store), ("convert", self.grid),
                                 ("export", self.grid)):
                    got = self.folder("got-" + cmd)
                    c, r, e = run(cmd, src, "--out", os.path.join(got, "out." + ext), "--memory-budget", self.budget)
                    self.assertEqual(c, 0, e)
                    self.assertEqual(contents(got), contents(want), (cmd, src))
                    if cmd == "export":
                        self.assertEqual(json.loads(r), json.loads(report))

    def test_a_store_another_program_wrote_goes_out_with_its_values_range(self):
        # No attributes of ours: the range a whole read finds, not a made-up one.
        import numpy as np
        import zarr
        path = os.path.join(self.tmp, "foreign.zarr")
        g = zarr.open_group(path, mode="w")
        data = np.linspace(-3.5, 7.25, 6 * 5 * 4, dtype="<f4").reshape(6, 5, 4)
        data[0, 0, 0] = np.nan
        g.create_dataset("0", data=data, chunks=(4, 4, 4), fill_value=np.nan)
        out = os.path.join(self.tmp, "foreign.grd")
        code, report, err = run("export", path, "--out", out, "--memory-budget", "1K")
        self.assertEqual(code, 0, err)
        with open(out, "rb") as f:
            head = f.read(80)
        value_min, value_max = struct.unpack_from("<2d", head, 64)
        self.assertEqual((value_min, value_max), (float(np.nanmin(data)), float(np.nanmax(data))))
        self.assertEqual(json.loads(report)["blank"], 1)
        # A slice's grid carries the same range, tilted or not.
        for tilt in ("0", "20"):
            with self.subTest(tilt=tilt):
                sl = os.path.join(self.tmp, "foreign-slice.grd")
                code, _, err = run("slice", path, "--axis", "z", "--index", "2", "--tilt", tilt, "--out", sl)
                self.assertEqual(code, 0, err)
                with open(sl, "rb") as f:
                    self.assertEqual(struct.unpack_from("<2d", f.read(56), 40), (value_min, value_max))

    def test_points_and_tilted_slices_of_a_store_equal_the_file(self):
        outs = [os.path.join(self.tmp, n) for n in ("p0.dat", "p1.dat")]
        a = run("points", self.grid, "--out", outs[0])
        self.assertEqual(a[0], 0, a[2])
        for src in (self.store, self.grid):
            b = run("points", src, "--out", outs[1], "--memory-budget", self.budget)
            self.assertEqual(a[:2], b[:2])
            with open(outs[0], "rb") as f0, open(outs[1], "rb") as f1:
                self.assertEqual(f0.read(), f1.read())
        for axis, index, tilt in (("x", 9, 30), ("x", 0, -90), ("y", 5, 45), ("y", 11, -20), ("z", 13, 60),
                                  ("z", 26, 90)):
            for ext in ("grd", "csv"):
                with self.subTest(axis=axis, index=index, tilt=tilt, ext=ext):
                    outs = [os.path.join(self.tmp, "s%d.%s" % (i, ext)) for i in (0, 1)]
                    a = run("slice", self.grid, "--axis", axis, "--index", str(index), "--tilt", str(tilt),
                            "--out", outs[0])
                    self.assertEqual(a[0], 0, a[2])
                    # The store's bricks, and the grid file's slabs read in place (larger than the budget).
                    for src in (self.store, self.grid):
                        b = run("slice", src, "--axis", axis, "--index", str(index), "--tilt", str(tilt),
                                "--out", outs[1], "--memory-budget", self.budget)
                        self.assertEqual(a[:2], b[:2], b[2])
                        with open(outs[0], "rb") as f0, open(outs[1], "rb") as f1:
                            self.assertEqual(f0.read(), f1.read())
        self.assertEqual(run("slice", self.store, "--axis", "y", "--index", "12", "--tilt", "10", "--out",
                             os.path.join(self.tmp, "no.csv"))[0], 1)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "no.csv")))

    def test_a_tilted_slice_reads_only_the_bricks_it_crosses(self):
        # A slice across x at index 2 tilted by 30 degrees stays within x 1..2 (x spacing 10, z spacing 1):
        # a damaged brick at x 16..18 is never read, while a whole read meets it.
        store = os.path.join(self.tmp, "damaged.zarr")
        shutil.rmtree(store, ignore_errors=True)
        shutil.copytree(self.store, store)
        with open(os.path.join(store, "0", "1.0.2"), "wb") as f:
            f.write(b"not a brick")
        outs = [os.path.join(self.tmp, "t%d.csv" % i) for i in (0, 1)]
        a = run("slice", self.grid, "--axis", "x", "--index", "2", "--tilt", "30", "--out", outs[0])
        b = run("slice", store, "--axis", "x", "--index", "2", "--tilt", "30", "--out", outs[1])
        self.assertEqual(a[0], 0, a[2])
        self.assertEqual(a[:2], b[:2])
        with open(outs[0], "rb") as f0, open(outs[1], "rb") as f1:
            self.assertEqual(f0.read(), f1.read())
        code, _, err = run("slice", store, "--axis", "x", "--index", "17", "--tilt", "30", "--out", outs[1])
        self.assertEqual(code, 1)
        self.assertIn("文件格式不对", err)
        self.assertEqual(run("points", store, "--out", os.path.join(self.tmp, "d.dat"))[0], 1)

    def test_process_writes_the_format_its_out_names(self):
        base = os.path.join(self.tmp, "step.grd")
        code, figures, err = run("process", self.grid, "--out", base, "--filter", "3,7")
        self.assertEqual(code, 0, err)
        for src in (self.grid, self.store):
            for ext in ("vti", "sgy", "nc"):
                with self.subTest(src=os.path.basename(src), ext=ext):
                    want, got = self.folder("want"), self.folder("got")
                    self.assertEqual(run("export", base, "--out", os.path.join(want, "p." + ext))[0], 0)
                    c, f, e = run("process", src, "--out", os.path.join(got, "p." + ext), "--filter", "3,7",
                                  "--memory-budget", self.budget if src == self.store else "1G")
                    self.assertEqual(c, 0, e)
                    self.assertEqual(f, figures)
                    self.assertEqual(contents(got), contents(want))
            # No volume format has the extension: refused with the program's message, nothing written.
            for name in ("p.png", "p.txt", "p"):
                with self.subTest(src=os.path.basename(src), out=name):
                    out = os.path.join(self.folder("none"), name)
                    c, f, e = run("process", src, "--out", out, "--edge")
                    self.assertEqual((c, f), (1, ""))
                    self.assertIn("不支持的文件类型！", e)
                    self.assertEqual(os.listdir(os.path.dirname(out)), [])

    def test_a_write_that_fails_on_a_full_file_system_is_reported_and_ends_cleanly(self):
        # A file-size limit stands for a full disk: every writer fails with its
        # message and exit code 1, leaves the old file, and the process ends
        # normally (the NetCDF library's exit handler once crashed after a
        # failed write).
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))

        for ext in ("grd", "vti", "sgy", "nc", "vo"):
            with self.subTest(ext=ext):
                out = os.path.join(self.folder("full-" + ext), "v." + ext)
                with open(out, "wb") as f:
                    f.write(b"old")
                p = subprocess.run([CLI, "export", self.grid, "--out", out], capture_output=True, text=True,
                                   preexec_fn=limit)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertTrue(p.stderr.strip(), "no message")
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"old")
                self.assertEqual(sorted(os.listdir(os.path.dirname(out))), ["v." + ext])

    def test_a_volume_read_whole_beyond_the_budget_is_refused(self):
        vti = os.path.join(self.tmp, "v.vti")
        self.assertEqual(run("export", self.grid, "--out", vti)[0], 0)
        # The values alone take 24,624 bytes.
        for cmd in (["info"], ["classes"], ["cut", "--box", "0,0,0,0,0,0"], ["points", "--out", os.path.join(self.tmp, "x.dat")],
                    ["process", "--out", os.path.join(self.tmp, "x.grd"), "--edge"],
                    ["render", "--out", os.path.join(self.tmp, "x.png"), "--size", "40,30"],
                    ["export", "--out", os.path.join(self.tmp, "x.nc")]):
            with self.subTest(cmd=cmd[0]):
                code, out, err = run(cmd[0], vti, *cmd[1:], "--memory-budget", "16K")
                self.assertEqual((code, out), (1, ""), err)
                self.assertIn("超过内存预算", err)
                code, _, err = run(cmd[0], vti, *cmd[1:], "--memory-budget", "64M")
                self.assertEqual(code, 0, err)
        # The grid that gridding makes whole.
        pts, made = os.path.join(self.tmp, "pts.dat"), os.path.join(self.tmp, "made.grd")
        with open(pts, "w") as f:
            for i in range(30):
                f.write("%d %d %d %g\n" % (i % 3, i % 5, i % 2, i * 0.5))
        code, out, err = run("grid", pts, "--out", made, "--method", "0", "--lines", "40,40,40", "--memory-budget", "16K")
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("超过内存预算", err)
        self.assertFalse(os.path.exists(made))
        self.assertEqual(run("grid", pts, "--out", made, "--method", "0", "--lines", "10,10,10", "--memory-budget",
                             "16K")[0], 0)
        # A SEG-Y file's textual header needs no volume.
        sgy = os.path.join(self.tmp, "v.sgy")
        self.assertEqual(run("export", self.grid, "--out", sgy)[0], 0)
        self.assertEqual(run("info", sgy, "--text-header", "--memory-budget", "16K"),
                         run("info", sgy, "--text-header"))
        self.assertEqual(run("info", sgy, "--memory-budget", "16K")[0], 1)
        # What streams does not need the whole volume: the store under the same budget.
        for cmd in (["info"], ["classes"], ["points", "--out", os.path.join(self.tmp, "y.dat")]):
            with self.subTest(store=cmd[0]):
                self.assertEqual(run(cmd[0], self.store, *cmd[1:], "--memory-budget", "16K")[0], 0)


if __name__ == "__main__":
    unittest.main()
