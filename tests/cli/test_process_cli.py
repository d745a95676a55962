"""voxmira-cli process and cut on grids made here, compared node by node with
an independent implementation of the same rules (plain Python, double
precision; float32 where the program stores float32)."""
import itertools
import json
import math
import os
import random
import struct
import subprocess
import tempfile
import unittest

from gridfiles import read_grid, write_grid

CLI = os.environ.get("VOXCLI", "voxmira-cli")
NOVALUE = 1.0e10


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def usable(v):
    # What the reader stores for values above 1e10 (-1e10), 1e10 itself and
    # NaN hold no number.
    return not (v != v or v >= NOVALUE or v == f32(-1.0e10) or v == -math.inf)


class Volume:
    def __init__(self, counts, values):
        self.nx, self.ny, self.nz = counts
        self.v = [f32(x) for x in values]
        self.v = [f32(-1.0e10) if x > NOVALUE else x for x in self.v]

    def at(self, x, y, z):
        return self.v[x + self.nx * (y + self.ny * z)]


def window_ok(vol, nodes):
    return all(usable(vol.at(*n)) for n in nodes)


def edge(vol):
    out = {}
    for z, y, x in itertools.product(range(1, vol.nz - 1), range(1, vol.ny - 1), range(1, vol.nx - 1)):
        # The operator reads the 26 neighbours; a node without a value keeps none.
        around = [(x + a, y + b, z + c) for a, b, c in itertools.product((-1, 0, 1), repeat=3) if (a, b, c) != (0, 0, 0)]
        if not usable(vol.at(x, y, z)) or not window_ok(vol, around):
            continue
        g = 0.0
        for axis in range(3):
            s = 0.0
            for u, w in itertools.product((-1, 0, 1), repeat=2):
                wt = (2 - abs(u)) * (2 - abs(w))
                for sign in (1, -1):
                    d = [0, 0, 0]
                    others = [a for a in range(3) if a != axis]
                    d[axis], d[others[0]], d[others[1]] = sign, u, w
                    s += sign * wt * vol.at(x + d[0], y + d[1], z + d[2])
            g += abs(s)
        out[(x, y, z)] = f32(g)
    return out


def volume_filter(vol, kind, window):
    reach = {7: 1, 19: 2, 27: 3}[window]
    offs = [o for o in itertools.product((-1, 0, 1), repeat=3) if sum(map(abs, o)) <= reach]
    assert len(offs) == window
    out = {}
    for z, y, x in itertools.product(range(1, vol.nz - 1), range(1, vol.ny - 1), range(1, vol.nx - 1)):
        nodes = [(x + a, y + b, z + c) for a, b, c in offs]
        if not window_ok(vol, nodes):
            continue
        vals = [vol.at(*n) for n in nodes]
        mean = sum(vals) / window
        r = {1: abs(vol.at(x, y, z) - mean), 2: max(vals) - min(vals), 3: mean}[kind]
        out[(x, y, z)] = f32(r)
    return out


SHAPES = {
    0: [(0, 0), (0, 1), (0, -1), (1, 0), (-1, 0)],
    1: [(0, 0), (0, 1), (0, -1), (1, 0), (-1, 0), (0, 2), (0, -2), (2, 0), (-2, 0)],
    2: [(0, 0), (0, 1), (0, -1), (1, 0), (-1, 0), (0, 2), (0, -2), (2, 0), (-2, 0), (0, 3), (0, -3), (3, 0), (-3, 0)],
    3: [(0, 0), (0, 1), (0, -1), (1, 0), (-1, 0), (1, 1), (1, -1), (-1, 1), (-1, -1)],
    4: [(0, 0)] + [(a, b) for a in range(-2, 3) for b in range(-2, 3) if (a, b) != (0, 0)],
}


def largest_eigenvalue(m):
    """Power iteration on a symmetric positive semi-definite matrix."""
    n = len(m)
    v = [1.0 + 0.1 * i for i in range(n)]
    lam = 0.0
    for _ in range(20000):
        w = [sum(m[i][j] * v[j] for j in range(n)) for i in range(n)]
        norm = math.sqrt(sum(x * x for x in w))
        if norm == 0:
            return 0.0
        w = [x / norm for x in w]
        new = sum(w[i] * sum(m[i][j] * w[j] for j in range(n)) for i in range(n))
        if abs(new - lam) <= 1e-15 * abs(new):
            return new
        lam, v = new, w
    return lam


def coherence_window(alg, traces):
    n, s = len(traces), len(traces[0])
    if alg == 0:
        e0 = sum(x * x for x in traces[0])
        best = None
        for lag in range(-(s - 1), s):
            p = 1.0
            for k in range(1, n):
                ek = sum(x * x for x in traces[k])
                c = sum(traces[0][t] * traces[k][t - lag] for t in range(s) if 0 <= t - lag < s)
                p *= 0.0 if e0 == 0 or ek == 0 else c / math.sqrt(e0 * ek)
            cval = p ** (1.0 / (n - 1)) if p > 0 else 0.0
            best = cval if best is None else max(best, cval)
        return best
    energy = sum(x * x for tr in traces for x in tr)
    if energy == 0:
        return 0.0
    if alg == 1:
        return sum(sum(tr) ** 2 for tr in traces) / (s * energy)
    m = [[sum(tr[i] * tr[j] for tr in traces) for j in range(s)] for i in range(s)]
    return largest_eigenvalue(m) / sum(m[i][i] for i in range(s))


def coherence(vol, alg, shape, width):
    w = max(width, 1)
    offs = SHAPES[shape]
    margin = max(max(abs(a), abs(b)) for a, b in offs)
    out = {}
    for z in range(w, vol.nz - w):
        for y in range(margin, vol.ny - margin):
            for x in range(margin, vol.nx - margin):
                traces = []
                ok = True
                for dx, dy in offs:
                    tr = [vol.at(x + dx, y + dy, z + w - t) for t in range(2 * w + 1)]
                    if not all(usable(v) for v in tr):
                        ok = False
                        break
                    traces.append(tr)
                if ok:
                    out[(x, y, z)] = f32(coherence_window(alg, traces))
    return out


def rescale(vol, results, vmin, vmax):
    expected = [NOVALUE] * (vol.nx * vol.ny * vol.nz)
    if not results:
        return expected
    lo, hi = min(results.values()), max(results.values())
    for (x, y, z), r in results.items():
        i = x + vol.nx * (y + vol.ny * z)
        expected[i] = vmin if hi == lo else vmin + (r - lo) * (vmax - vmin) / (hi - lo)
    return expected


def layered(x, y, z):
    return 10.0 * z + math.sin(0.9 * x) + 0.5 * y


class ProcessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        rnd = random.Random(11)
        cls.grids = {}

        def make(name, counts, f, vrange=(-5.0, 25.0)):
            nx, ny, nz = counts
            vals = [f(x, y, z) for z in range(nz) for y in range(ny) for x in range(nx)]
            path = os.path.join(cls.tmp.name, name + ".grd")
            write_grid(path, counts, (0, nx - 1, 0, ny - 1, 0, nz - 1) + vrange, vals)
            cls.grids[name] = (path, Volume(counts, vals), vrange)

        make("layered", (6, 5, 9), layered)
        make("random", (6, 7, 8), lambda x, y, z: rnd.uniform(-3, 7))
        make("constant", (5, 5, 8), lambda x, y, z: 4.25)
        blanks = {(2, 2, 3): 2e10, (3, 1, 5): -1e10, (1, 3, 2): NOVALUE, (3, 3, 6): float("nan")}
        make("blanks", (6, 6, 9), lambda x, y, z: blanks.get((x, y, z), rnd.uniform(0, 1)))
        make("thin", (2, 5, 7), lambda x, y, z: rnd.uniform(0, 1))
        make("thin3", (7, 3, 8), lambda x, y, z: rnd.uniform(0, 1))
        make("columns", (6, 6, 10), lambda x, y, z: math.cos(0.8 * z) + 0.3)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check(self, name, args, reference):
        path, vol, (vmin, vmax) = self.grids[name]
        out = os.path.join(self.tmp.name, "out.grd")
        code, stdout, err = run("process", path, "--out", out, *args)
        self.assertEqual(code, 0, err)
        counts, ext, got = read_grid(out)
        self.assertEqual(counts, (vol.nx, vol.ny, vol.nz))
        self.assertEqual(ext[6:], (vmin, vmax))
        results = reference(vol)
        expected = rescale(vol, results, vmin, vmax)
        self.assertEqual(json.loads(stdout)["computed"], len(results))
        tol = 2e-5 * (vmax - vmin)
        for i, (g, e) in enumerate(zip(got, expected)):
            if e == NOVALUE:
                self.assertEqual(g, f32(NOVALUE), "%s %s node %d" % (name, args, i))
            else:
                self.assertLessEqual(abs(g - e), tol, "%s %s node %d: %r vs %r" % (name, args, i, g, e))

    def test_edge_and_filters(self):
        for name in self.grids:
            self.check(name, ["--edge"], edge)
            for kind in (1, 2, 3):
                for window in (7, 19, 27):
                    self.check(name, ["--filter", "%d,%d" % (kind, window)],
                               lambda v, k=kind, w=window: volume_filter(v, k, w))

    def test_coherence_every_algorithm_and_shape(self):
        for name in ("layered", "random", "blanks", "columns", "thin3", "constant"):
            for alg in range(3):
                for shape in range(5):
                    widths = (1, 2) if name in ("layered", "random") else (2,)
                    for width in widths:
                        self.check(name, ["--coherence", "%d,%d,%d" % (alg, shape, width)],
                                   lambda v, a=alg, s=shape, w=width: coherence(v, a, s, w))

    def test_wide_windows(self):
        # A window taller than the grid computes nothing.
        self.check("layered", ["--coherence", "1,3,4"], lambda v: coherence(v, 1, 3, 4))
        self.check("layered", ["--coherence", "0,0,9"], lambda v: {})

    def test_identical_columns_are_coherent(self):
        path, vol, _ = self.grids["columns"]
        for alg in (0, 2):
            r = coherence(vol, alg, 0, 2)
            self.assertTrue(all(abs(v - 1) < 1e-6 for v in r.values()))

    def test_threads_do_not_change_the_result(self):
        path = self.grids["random"][0]
        outs = []
        for i, threads in enumerate((["--threads", "1"], ["--threads", "3"], ["--threads=2"])):
            out = os.path.join(self.tmp.name, "t%d.grd" % i)
            self.assertEqual(run("process", path, "--out", out, "--coherence", "2,4,2", *threads)[0], 0, threads)
            with open(out, "rb") as f:
                outs.append(f.read())
        self.assertEqual(outs[0], outs[1])
        self.assertEqual(outs[0], outs[2])

    def test_bad_usage(self):
        path = self.grids["layered"][0]
        out = os.path.join(self.tmp.name, "bad.grd")
        for args in ([], ["--edge", "--filter", "1,7"], ["--filter", "4,7"], ["--filter", "1,8"],
                     ["--coherence", "3,0,3"], ["--coherence", "0,5,3"], ["--coherence", "0,0"],
                     ["--coherence", "2,0,0"], ["--coherence", "0,1,-1"],
                     ["--edge", "--threads", "0"], ["--edge", "--threads=x"], ["--edge", "--threads"]):
            code, _, err = run("process", path, "--out", out, *args)
            self.assertEqual(code, 2, args)
            self.assertIn("usage", err.lower(), args)
        self.assertFalse(os.path.exists(out))
        self.assertEqual(run("process", os.path.join(self.tmp.name, "missing.grd"), "--out", out, "--edge")[0], 1)


def node_range(b1, b2, lo, hi, n):
    """Nodes [first, last] of one axis inside the clamped box, or None."""
    b1, b2 = max(b1, lo), min(b2, hi)
    d = (hi - lo) / (n - 1)
    if d == 0:
        return (0, n - 1) if b1 <= lo <= b2 else None
    if b1 > b2:
        return None

    def index(b):
        q = (b - lo) / d
        r = round(q)
        if abs(q - r) <= 1e-9 * max(1.0, abs(r)):
            q = r
        return math.trunc(q)

    first, last = max(index(b1), 0), min(index(b2), n - 1)
    return (first, last) if first <= last else None


class CutTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.counts = (7, 5, 4)
        self.ext = (-1.0, 0.2, 10.0, 12.0, 0.0, 0.3)  # spacings 0.2, 0.5, 0.1
        n = 7 * 5 * 4
        self.path = os.path.join(self.tmp.name, "g.grd")
        write_grid(self.path, self.counts, self.ext + (0.0, 1.0), [i / (n - 1) for i in range(n)])

    def tearDown(self):
        self.tmp.cleanup()

    def cut(self, box):
        return run("cut", self.path, "--box", ",".join(repr(b) for b in box))

    def expected_removed(self, box):
        total = 1
        for a in range(3):
            r = node_range(box[2 * a], box[2 * a + 1], self.ext[2 * a], self.ext[2 * a + 1], self.counts[a])
            if r is None:
                return 0
            total *= r[1] - r[0] + 1
        return total

    def test_boxes(self):
        boxes = [
            (-1.0, -1.0, 10.0, 12.0, 0.0, 0.3),     # the plane x = xMin
            (-1.0, 0.2, 10.0, 12.0, 0.0, 0.3),      # exactly the grid
            (-0.6, -0.2, 10.5, 11.5, 0.1, 0.2),     # bounds on nodes
            (-0.61, -0.19, 10.49, 11.51, 0.05, 0.25),  # between nodes
            (-50, 50, -50, 50, -50, 50),            # larger than the grid
            (5, 6, 10, 12, 0, 0.3),                 # outside it
            (-1, 0.2, 13, 14, 0, 0.3),
        ]
        for box in boxes:
            code, out, err = self.cut(box)
            self.assertEqual(code, 0, err)
            j = json.loads(out)
            removed = self.expected_removed(box)
            self.assertEqual(j["removed"], removed, box)
            self.assertEqual(sum(j["histogram"].values()), 140)
            self.assertEqual(j["histogram"].get("-100", 0), removed)
        self.assertEqual(json.loads(self.cut(boxes[4])[1])["box"], list(self.ext))

    def test_reversed_and_zero_boxes(self):
        code, out, err = self.cut((0.1, -0.5, 10, 12, 0, 0.3))
        self.assertEqual(code, 1)
        self.assertIn("切割体大小设置不正确！", err)
        code, out, err = self.cut((0, 0, 0, 0, 0, 0))
        self.assertEqual(code, 0, err)
        j = json.loads(out)
        self.assertEqual(j["removed"], 0)
        self.assertNotIn("-100", j["histogram"])
        self.assertEqual(run("cut", self.path, "--box", "1,2,3")[0], 2)


if __name__ == "__main__":
    unittest.main()
