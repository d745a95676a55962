"""voxmira.distributed on a LocalCluster of worker processes: every step on
unevenly chunked volumes equals the single-machine result bit for bit, and
the command line between grid files and Zarr stores.

Dask starts worker processes that import this file again: everything runs
under the __main__ guard or inside the tests."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

CLI = os.environ.get("VOXCLI", "voxmira-cli")
DIR = None
CLIENT = None
CLUSTER = None


def setUpModule():
    global DIR, CLIENT, CLUSTER
    from dask.distributed import Client, LocalCluster
    DIR = tempfile.mkdtemp(prefix="voxmira-dask-")
    subprocess.run([CLI, "demo", DIR], check=True, capture_output=True)
    CLUSTER = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    CLIENT = Client(CLUSTER)


def tearDownModule():
    if CLIENT is not None:
        CLIENT.close()
    if CLUSTER is not None:
        CLUSTER.close()
    shutil.rmtree(DIR, ignore_errors=True)


def path(*parts):
    return os.path.join(DIR, *parts)


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


# Uneven chunks: borders everywhere, chunks thinner than a coherence window,
# one chunk along an axis.
CHUNKINGS = [
    ((7, 20, 23), (13, 27), (31, 29)),
    ((2, 3, 45), (1, 39), (60,)),
    ((25, 25), (40,), (11, 11, 11, 11, 16)),
]
STEPS = [dict(edge=True), dict(filter=(1, 7)), dict(filter=(2, 19)), dict(filter=(3, 27)),
         dict(coherence=(0, 2, 2)), dict(coherence=(1, 4, 3)), dict(coherence=(1, 3, 1)),
         dict(coherence=(2, 1, 2)), dict(coherence=(2, 4, 3))]


class Cluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import voxmira
        cls.vol = voxmira.read_volume(path("demo.grd"))

    def test_the_workers_are_processes(self):
        info = CLIENT.scheduler_info()["workers"]
        self.assertEqual(len(info), 2)
        pids = set(CLIENT.run(os.getpid).values())
        self.assertEqual(len(pids), 2)
        self.assertNotIn(os.getpid(), pids)

    def test_every_step_equals_the_single_machine(self):
        import dask
        import dask.array as da
        import voxmira
        import voxmira.distributed as vd
        for step in STEPS:
            ref, info = voxmira.process(self.vol, **step)
            for chunks in CHUNKINGS:
                with self.subTest(step=step, chunks=chunks):
                    arr = da.from_array(self.vol.values, chunks=chunks)
                    out, figures = vd.process_with_info(arr, extents=self.vol.extents, **step)
                    self.assertEqual(out.chunks, arr.chunks)
                    got, figures = dask.compute(out, figures)
                    self.assertTrue(same_bits(got, ref.values))
                    self.assertEqual(figures, info)

    def test_classes_and_cut_equal_the_single_machine(self):
        import dask.array as da
        import voxmira
        import voxmira.distributed as vd
        classes, _, _ = voxmira.classify(self.vol)
        for chunks in CHUNKINGS:
            arr = da.from_array(self.vol.values, chunks=chunks)
            with self.subTest(chunks=chunks):
                self.assertTrue(same_bits(vd.classify(arr, extents=self.vol.extents).compute(), classes))
                for box in ((100, 300, -300, -100, 50, 250), (-1e9, 5, -1e9, 1e9, 245, 245), (0,) * 6):
                    cut, _, clamped, _ = voxmira.cut(self.vol, box)
                    got, got_box = vd.cut(arr, box, extents=self.vol.extents)
                    self.assertTrue(same_bits(got.compute(), cut))
                    self.assertEqual(tuple(got_box), tuple(clamped))
        with self.assertRaises(voxmira.Error) as e:
            vd.cut(arr, (5, 1, 0, 0, 0, 0), extents=self.vol.extents)
        self.assertEqual(str(e.exception), "切割体大小设置不正确！")


def run_distributed(*args):
    return subprocess.run([sys.executable, "-m", "voxmira.distributed", *args], capture_output=True, text=True)


class CommandLine(unittest.TestCase):
    def test_grid_file_to_store_and_store_to_grid_file(self):
        import zarr
        import voxmira
        store, back = path("coh.zarr"), path("back.grd")
        p = run_distributed("process", path("demo.grd"), store, "--coherence", "1,0,3", "--workers", "2",
                            "--chunks", "17,15,23")
        self.assertEqual(p.returncode, 0, p.stderr)
        ref, info = voxmira.process(voxmira.read_volume(path("demo.grd")), coherence=(1, 0, 3))
        self.assertEqual(json.loads(p.stdout), info)
        group = zarr.open_group(store, mode="r")
        self.assertEqual(group["0"].chunks, (17, 15, 23))
        self.assertTrue(same_bits(group["0"][...], ref.values))
        # The program's multiscale store: the same levels and attributes its own writer gives.
        own = path("own.zarr")
        voxmira.write_volume(own, ref)
        mine = zarr.open_group(own, mode="r")
        self.assertEqual(sorted(group.array_keys()), sorted(mine.array_keys()))
        for level in mine.array_keys():
            self.assertTrue(same_bits(group[level][...], mine[level][...]), level)
        theirs, ours = dict(group.attrs), dict(mine.attrs)
        for a in (theirs, ours):
            a["multiscales"][0].pop("name")
        self.assertEqual(theirs, ours)
        self.assertTrue(same_bits(voxmira.read_volume(store).values, ref.values))

        # From the store (the workers read its chunks) to a grid file: the
        # batch tool's file byte for byte.
        p = run_distributed("process", store, back, "--edge", "--workers", "2")
        self.assertEqual(p.returncode, 0, p.stderr)
        subprocess.run([CLI, "process", path("demo.grd"), "--out", path("c1.grd"), "--coherence", "1,0,3"],
                       check=True, capture_output=True)
        q = subprocess.run([CLI, "process", path("c1.grd"), "--out", path("c2.grd"), "--edge"], check=True,
                           capture_output=True, text=True)
        self.assertEqual(json.loads(p.stdout), json.loads(q.stdout))
        with open(back, "rb") as a, open(path("c2.grd"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_the_pyramid_as_the_programs_own_writer_makes_it(self):
        import zarr
        import voxmira
        os.makedirs(path("big"), exist_ok=True)
        subprocess.run([CLI, "demo", path("big"), "--size", "150"], check=True, capture_output=True)
        store, own = path("big.zarr"), path("big-own.zarr")
        p = run_distributed("process", path("big", "demo.grd"), store, "--edge", "--workers", "2",
                            "--chunks", "40,64,50")
        self.assertEqual(p.returncode, 0, p.stderr)
        ref, _ = voxmira.process(voxmira.read_volume(path("big", "demo.grd")), edge=True)
        voxmira.write_volume(own, ref)
        got, want = zarr.open_group(store, mode="r"), zarr.open_group(own, mode="r")
        self.assertEqual(sorted(want.array_keys()), ["0", "1", "2"])  # 150, 75, 38 nodes per axis
        self.assertEqual(sorted(got.array_keys()), sorted(want.array_keys()))
        for level in want.array_keys():
            self.assertTrue(same_bits(got[level][...], want[level][...]), level)

    def test_a_failed_run_leaves_the_store_as_it_was(self):
        import zarr
        import voxmira
        store = path("keep.zarr")
        vol = voxmira.read_volume(path("demo.grd"))
        voxmira.write_volume(store, vol)
        p = run_distributed("process", path("missing.grd"), store, "--edge", "--workers", "1")
        self.assertEqual(p.returncode, 1)
        self.assertTrue(same_bits(zarr.open_group(store, mode="r")["0"][...], vol.values))
        # A store processed into itself is read whole before it is replaced.
        p = run_distributed("process", store, store, "--filter", "3,7", "--workers", "2")
        self.assertEqual(p.returncode, 0, p.stderr)
        ref, _ = voxmira.process(vol, filter=(3, 7))
        self.assertTrue(same_bits(zarr.open_group(store, mode="r")["0"][...], ref.values))
        self.assertEqual(sorted(f for f in os.listdir(DIR) if f.startswith(".keep")), [])

    def test_usage_and_failures(self):
        cases = [
            (("process", path("demo.grd"), path("x.grd")), 2),
            (("process", path("demo.grd"), path("x.grd"), "--edge", "--filter", "1,7"), 2),
            (("process", path("demo.grd"), path("x.grd"), "--filter", "4,7"), 2),
            (("process", path("demo.grd"), path("x.grd"), "--coherence", "1,2"), 2),
            (("process", path("missing.grd"), path("x.grd"), "--edge", "--workers", "1"), 1),
        ]
        for args, code in cases:
            with self.subTest(args=args):
                p = run_distributed(*args)
                self.assertEqual(p.returncode, code, p.stderr)
        self.assertIn("打开文件出错！", p.stderr)
        self.assertFalse(os.path.exists(path("x.grd")))


if __name__ == "__main__":
    unittest.main()
