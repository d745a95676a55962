"""voxmira-cli grid: grids written for point files made here, compared node by
node with an independent gridding of the same points written from the
methods' definitions (plain Python, double precision; bounds and coordinates
in single precision, as the program holds them)."""
import itertools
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


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def read_grid(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"DSGD", data[:4]
    nx, ny, nz = struct.unpack_from("<3i", data, 4)
    ext = struct.unpack_from("<8d", data, 16)
    values = struct.unpack_from("<%df" % (nx * ny * nz), data, 80)
    assert len(data) == 80 + 4 * nx * ny * nz
    return (nx, ny, nz), ext, list(values)


# ---- the methods, from their definitions

def node_axis(lo, hi, n):
    d = (hi - lo) / (n - 1)
    return [lo + i * d for i in range(n)]


def binned(points, bounds, lines, method, vmin, vmax):
    """Methods 0-2: a grid one line shorter per axis; each point sets the node
    of its cell (the last one wins); the other nodes are filled in element
    order, nodes filled before counting as data."""
    n = [c - 1 for c in lines]
    d = [(bounds[2 * a + 1] - bounds[2 * a]) / (lines[a] - 2) for a in range(3)]
    filled = {}
    for p in points:
        cell = []
        for a in range(3):
            t = (p[a] - bounds[2 * a]) / d[a]
            if not (-1 < t < n[a]):
                break
            cell.append(int(t))
        else:
            filled[tuple(cell)] = f32(p[3])

    def linear(node):
        found = []
        for a in range(3):
            lo = next((q for q in range(node[a] - 1, -1, -1) if with_axis(node, a, q) in filled), None)
            hi = next((q for q in range(node[a], n[a]) if with_axis(node, a, q) in filled), None)
            if lo is not None and hi is not None:
                vl, vh = filled[with_axis(node, a, lo)], filled[with_axis(node, a, hi)]
                found.append(vl + (node[a] - lo) * (vh - vl) / (hi - lo))
        return sum(found) / len(found) if found else vmin

    def shell(node):
        half = n[0] // 2
        if half <= 1:
            return vmin
        for dist in range(1, half):
            num = den = 0.0
            for off in itertools.product((-1, 0, 1), repeat=3):
                if off == (0, 0, 0):
                    continue
                q = tuple(node[a] + off[a] * dist for a in range(3))
                if all(0 <= q[a] < n[a] for a in range(3)) and q in filled:
                    r2 = sum(o * o for o in off) * dist * dist
                    num += filled[q] / r2
                    den += 1 / r2
            if den:
                return num / den
        return vmin

    kernel = linear if method == 0 else shell
    out = []
    for k in range(n[2]):
        for j in range(n[1]):
            for i in range(n[0]):
                if (i, j, k) not in filled:
                    filled[(i, j, k)] = f32(kernel((i, j, k)))
                out.append(filled[(i, j, k)])
    return n, out


def with_axis(node, a, q):
    node = list(node)
    node[a] = q
    return tuple(node)


def idw(points, bounds, lines):
    xs, ys, zs = (node_axis(bounds[2 * a], bounds[2 * a + 1], lines[a]) for a in range(3))
    out = []
    for Z in zs:
        for Y in ys:
            for X in xs:
                w = s = 0.0
                for x, y, z, v in points:
                    r2 = (Z - z) ** 2 + (Y - y) ** 2 + (X - x) ** 2
                    r2 = r2 or 1e-11
                    w += 1 / r2
                    s += v / r2
                out.append(s / w if w else 0.0)
    return out


def phi(r2):
    return math.sqrt(r2 + 2.5e-7)


def solve(a, b):
    """Gaussian elimination with partial pivoting."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[piv] = m[piv], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for k in range(c, n + 1):
                m[r][k] -= f * m[c][k]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][k] * x[k] for k in range(r + 1, n))) / m[r][r]
    return x


def rbf_weights(points):
    a = [[phi(sum((p[i] - q[i]) ** 2 for i in range(3))) for q in points] for p in points]
    return solve(a, [p[3] for p in points])


def rbf_at(points, w, X):
    return sum(wi * phi(sum((X[i] - p[i]) ** 2 for i in range(3))) for wi, p in zip(w, points))


def rbf(points, bounds, lines):
    w = rbf_weights(points)
    xs, ys, zs = (node_axis(bounds[2 * a], bounds[2 * a + 1], lines[a]) for a in range(3))
    return [rbf_at(points, w, (X, Y, Z)) for Z in zs for Y in ys for X in xs]


def distinct(coords):
    """Occupied buckets of width (max - min)/(n - 1), in order; a later point
    in a bucket replaces an earlier one."""
    n = len(coords)
    lo, hi = min(coords), max(coords)
    width = (hi - lo) / (n - 1) if n > 1 else 1.0
    slots = {}
    for c in coords:
        slots[min(int((c - lo) / width), n - 1) if width else 0] = c
    return [slots[s] for s in sorted(slots)]


def block_ranges(count, size):
    if count < size or count < size + size // 3:
        e = count
    elif count % size < size // 3:
        e = size - 5
    else:
        e = size
    e = max(e, 1)
    blocks, start, b = [], 0, 1
    while True:
        end = min(b * e, count - 1)
        blocks.append((start, end))
        if b * e >= count:
            return blocks
        start = end - e // 3
        b += 1


def merged(points):
    """Points with equal coordinates as one with the mean value, in the order
    of each group's first point."""
    groups = {}
    for p in points:
        groups.setdefault(p[:3], []).append(p[3])
    return [key + (sum(v) / len(v),) for key, v in groups.items()]


def blocked(points, all_points, bounds, lines, sizes, vmax, fewest=16):
    """Method 5: one system per block of distinct coordinates, over the points
    within the block's coordinate ranges or, when fewer than `fewest` lie
    there, the `fewest` points nearest the block's centre (ties to the earlier
    point); each block evaluates the grid nodes within its ranges, the first
    and last block along an axis reaching out to the grid's ends; a node takes
    the running mean of the blocks that reach it."""
    lists = [distinct([p[a] for p in all_points]) for a in range(3)]
    nodes = [node_axis(bounds[2 * a], bounds[2 * a + 1], lines[a]) for a in range(3)]
    grid = [f32(vmax + 10)] * (lines[0] * lines[1] * lines[2])
    count = [0] * len(grid)
    ranges = [block_ranges(len(lists[a]), sizes[a]) for a in range(3)]

    def reach(a, b):
        s, e = ranges[a][b]
        lo, hi = lists[a][s], lists[a][e]
        inside = [i for i, c in enumerate(nodes[a])
                  if (b == 0 or c >= lo) and (b == len(ranges[a]) - 1 or c <= hi)]
        return inside

    for bz in range(len(ranges[2])):
        for by in range(len(ranges[1])):
            for bx in range(len(ranges[0])):
                box = (bx, by, bz)
                reached = [reach(a, box[a]) for a in range(3)]
                if not all(reached):
                    continue
                span = [(lists[a][ranges[a][box[a]][0]], lists[a][ranges[a][box[a]][1]]) for a in range(3)]
                inside = [p for p in points if all(span[a][0] <= p[a] <= span[a][1] for a in range(3))]
                if len(inside) < fewest:
                    c = [(span[a][0] + span[a][1]) / 2 for a in range(3)]
                    d2 = [(p[2] - c[2]) ** 2 + (p[1] - c[1]) ** 2 + (p[0] - c[0]) ** 2 for p in points]
                    chosen = sorted(range(len(points)), key=lambda q: (d2[q], q))[:fewest]
                    inside = [points[q] for q in sorted(chosen)]
                inside = merged(inside)
                w = rbf_weights(inside)
                for k in reached[2]:
                    for j in reached[1]:
                        for i in reached[0]:
                            node = i + lines[0] * (j + lines[1] * k)
                            n = count[node]
                            X = (nodes[0][i], nodes[1][j], nodes[2][k])
                            grid[node] = f32((rbf_at(inside, w, X) + n * grid[node]) / (n + 1))
                            count[node] += 1
    return grid


def value_range(vmin, vmax, values):
    """The header's value range: the points' values and every node written."""
    return min(vmin, min(values)), max(vmax, max(values))


# ---- point files

def scattered(n, seed, extent=(10.0, 8.0, 5.0)):
    rng = random.Random(seed)
    pts = []
    for _ in range(n):
        x, y, z = (round(rng.uniform(0, e), 4) for e in extent)
        pts.append((x, y, z, round(2 + math.sin(x / 2) + 0.3 * y - 0.1 * z * z + rng.uniform(-0.2, 0.2), 5)))
    return pts


def as_read(pts):
    return [tuple(f32(c) for c in p) for p in pts]


def data_bounds(pts):
    return [f(p[a] for p in pts) for a in range(3) for f in (min, max)]


class GridCliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def points_file(self, pts, name="points.dat", header="x y z value", fmt="%.4f %.4f %.4f %.5f"):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            if header:
                f.write(header + "\n")
            for p in pts:
                f.write((fmt % p) + "\n")
        return path

    def grid(self, src, *options, out="out.grd"):
        path = os.path.join(self.dir, out)
        code, stdout, stderr = run("grid", src, "--out", path, *options)
        self.assertEqual(code, 0, stderr)
        report = json.loads(stdout)
        shape, ext, values = read_grid(path)
        self.assertEqual((report["nx"], report["ny"], report["nz"]), shape)
        return report, shape, ext, values

    def assertClose(self, got, expected, rel, what):
        self.assertEqual(len(got), len(expected), what)
        for n, (g, e) in enumerate(zip(got, expected)):
            self.assertLessEqual(abs(g - e), rel * max(1.0, abs(e)), "%s: node %d: %r, expected %r" % (what, n, g, e))

    def test_every_method_matches_an_independent_gridding(self):
        raw = scattered(36, 11)
        src = self.points_file(raw)
        pts = as_read(raw)
        bounds = data_bounds(pts)
        vmin, vmax = min(p[3] for p in pts), max(p[3] for p in pts)
        lines = (7, 6, 5)
        for method in range(5):
            report, shape, ext, values = self.grid(src, "--method", str(method), "--lines", "7,6,5")
            self.assertEqual(report["points"], 36)
            self.assertEqual(list(ext[:6]), bounds)
            self.assertEqual(ext[6:], value_range(vmin, vmax, values))
            if method <= 2:
                n, expected = binned(pts, bounds, lines, method, vmin, vmax)
                self.assertEqual(shape, tuple(n))
                self.assertClose(values, expected, 1e-6, "method %d" % method)
            elif method == 3:
                self.assertEqual(shape, lines)
                self.assertClose(values, idw(pts, bounds, lines), 1e-6, "method 3")
            else:
                self.assertEqual(shape, lines)
                self.assertClose(values, rbf(pts, bounds, lines), 1e-6, "method 4")

    def test_blocked_method_over_several_blocks(self):
        raw = scattered(60, 5)
        src = self.points_file(raw)
        pts = as_read(raw)
        bounds = data_bounds(pts)
        vmax = max(p[3] for p in pts)
        lines = (9, 8, 7)
        xs = distinct([p[0] for p in pts])
        self.assertGreater(len(block_ranges(len(xs), 20)), 1)
        _, shape, _, values = self.grid(src, "--method", "5", "--lines", "9,8,7", "--blocks", "20,20,20")
        self.assertEqual(shape, lines)
        self.assertClose(values, blocked(pts, pts, bounds, lines, (20, 20, 20), vmax), 1e-6, "method 5")
        # Bounds that end inside the first x block: the second holds no point
        # once the points are clipped, and positions run past the grid's edge.
        bounds[1] = xs[12]
        kept = [p for p in pts if p[0] <= xs[12]]
        _, shape, _, values = self.grid(src, "--method", "5", "--lines", "9,8,7", "--blocks", "20,20,20",
                                        "--bounds", ",".join(repr(b) for b in bounds))
        expected = blocked(kept, pts, bounds, lines, (20, 20, 20), max(p[3] for p in kept))
        self.assertClose(values, expected, 1e-6, "method 5, clipped")

    def test_blocked_method_on_a_lattice_with_ties(self):
        # Blocks of 1 + 1 distinct coordinates hold 8 points: each is solved on
        # the 16 points nearest its centre, where many lie equally far; the
        # earlier point in the file wins. A repeated point is merged.
        raw = [(i, j, k, round(1 + math.sin(i) + 0.2 * j - 0.1 * k * k, 5))
               for k in range(5) for j in range(6) for i in range(8)]
        raw.append((3.0, 2.0, 2.0, 9.0))
        src = self.points_file(raw)
        pts = as_read(raw)
        bounds = data_bounds(pts)
        # Nodes halfway between the points as well, where the choice shows.
        _, shape, ext, values = self.grid(src, "--method", "5", "--blocks", "1,1,1", "--lines", "15,11,9")
        self.assertEqual(shape, (15, 11, 9))
        vmax = max(p[3] for p in pts)
        expected = blocked(pts, pts, bounds, (15, 11, 9), (1, 1, 1), vmax)
        self.assertClose(values, expected, 1e-6, "lattice")
        self.assertEqual(ext[6:], value_range(min(p[3] for p in pts), vmax, values))

    def test_default_line_counts_are_the_distinct_coordinates(self):
        raw = scattered(12, 3)
        pts = as_read(raw)
        report, shape, _, values = self.grid(self.points_file(raw), "--method", "3")
        counts = tuple(len(distinct([p[a] for p in pts])) for a in range(3))
        self.assertEqual(shape, counts)
        self.assertClose(values, idw(pts, data_bounds(pts), counts), 1e-6, "defaults")

    def test_logarithms(self):
        raw = [(x + 1, y + 1, z, v) for x, y, z, v in scattered(20, 8)]
        src = self.points_file(raw)
        pts = as_read(raw)
        bounds = data_bounds(pts)
        lines = (5, 4, 3)
        vmin, vmax = min(p[3] for p in pts), max(p[3] for p in pts)
        # value: the header's range and every node as natural logarithms.
        _, _, ext, values = self.grid(src, "--method", "3", "--lines", "5,4,3", "--log", "value")
        self.assertEqual(ext[6:], value_range(math.log(vmin), math.log(vmax), values))
        self.assertAlmostEqual(ext[6], math.log(vmin), places=6)
        self.assertAlmostEqual(ext[7], math.log(vmax), places=6)
        self.assertClose(values, [math.log(v) for v in idw(pts, bounds, lines)], 1e-6, "log value")
        # x: the points' x become logarithms, and so do the proposed bounds.
        logged = [(f32(math.log(x)), y, z, v) for x, y, z, v in pts]
        _, _, ext, values = self.grid(src, "--method", "3", "--lines", "5,4,3", "--log", "x")
        self.assertEqual(list(ext[:6]), data_bounds(logged))
        self.assertClose(values, idw(logged, data_bounds(logged), lines), 1e-6, "log x")

    def test_clipping_keeps_points_on_the_bounds(self):
        raw = scattered(30, 21) + [(2.5, 1.0, 1.0, 7.0), (6.5, 3.0, 2.0, 9.0), (6.75, 2.0, 2.0, 11.0)]
        src = self.points_file(raw)
        bounds = [2.5, 6.5, 1.0, 7.0, 0.5, 4.5]
        pts = [p for p in as_read(raw)
               if all(bounds[2 * a] <= p[a] <= bounds[2 * a + 1] for a in range(3))]
        self.assertIn((2.5, 1.0, 1.0, 7.0), pts)
        self.assertIn((6.5, 3.0, 2.0, 9.0), pts)
        report, _, ext, values = self.grid(src, "--method", "3", "--lines", "6,5,4",
                                           "--bounds", ",".join(str(b) for b in bounds))
        self.assertEqual(report["points"], len(pts))
        self.assertEqual(list(ext[:6]), bounds)
        self.assertEqual(ext[6:], (min(p[3] for p in pts), max(p[3] for p in pts)))
        self.assertClose(values, idw(pts, bounds, (6, 5, 4)), 1e-6, "clipped")
        _, shape, _, values = self.grid(src, "--method", "0", "--lines", "6,5,4",
                                        "--bounds", ",".join(str(b) for b in bounds))
        vmin, vmax = ext[6], ext[7]
        n, expected = binned(pts, bounds, (6, 5, 4), 0, vmin, vmax)
        self.assertEqual(shape, tuple(n))
        self.assertClose(values, expected, 1e-6, "clipped, binned")

    def test_typed_bounds_are_single_precision_like_the_points(self):
        # 0.1 and 0.7 read as floats lie just above the doubles typed; a point
        # on a typed bound stays inside.
        raw = [(0.1, 0.0, 0.0, 1.0), (0.7, 1.0, 1.0, 2.0), (0.4, 0.5, 0.5, 3.0), (0.7001, 0.5, 0.5, 4.0)]
        src = self.points_file(raw)
        report, _, ext, _ = self.grid(src, "--method", "3", "--lines", "3,3,3", "--bounds", "0.1,0.7,0,1,0,1")
        self.assertEqual(report["points"], 3)
        self.assertEqual(list(ext[:6]), [f32(0.1), f32(0.7), 0.0, 1.0, 0.0, 1.0])
        self.assertEqual(ext[6:], (1.0, 3.0))

    def test_skip_bad_lines(self):
        raw = scattered(12, 6)
        path = os.path.join(self.dir, "bad.dat")
        with open(path, "wb") as f:
            for n, p in enumerate(raw):
                f.write(("%.4f %.4f %.4f %.5f\n" % p).encode())
                if n in (3, 7):
                    f.write(b"oops \x01\x02" + b"#" * 300 + b"\n")
        pts = as_read(raw)
        out = os.path.join(self.dir, "bad.grd")
        code, _, err = run("grid", path, "--out", out, "--method", "3")
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(out))
        # The message quotes the line: 200 printable characters at most.
        quoted = err.split("出错行数:4.\n")[1].split("\n")[0]
        self.assertEqual(quoted, "oops ??" + "#" * 193)
        self.assertEqual(err.count("出错行数"), 1)
        report, _, _, values = self.grid(path, "--method", "3", "--lines", "4,4,3", "--skip-bad-lines")
        self.assertEqual(report["skipped"], 2)
        self.assertEqual(report["points"], 12)
        self.assertClose(values, idw(pts, data_bounds(pts), (4, 4, 3)), 1e-6, "bad lines skipped")

    def test_rows_that_give_no_point_are_counted(self):
        # A row with an empty field, one without its value and one whose value is
        # no number give no point, and are counted as skipped; the grid is that
        # of the good rows alone.
        raw = scattered(10, 9)
        path = os.path.join(self.dir, "gaps.dat")
        with open(path, "w") as f:
            for n, p in enumerate(raw):
                f.write("%.4f,%.4f,%.4f,%.5f\n" % p)
                if n == 2:
                    f.write("%.4f,%.4f,,%.5f\n" % (p[0], p[1], p[3]))
                if n == 5:
                    f.write("%.4f %.4f %.4f\n" % p[:3])
                if n == 7:
                    f.write("%.4f %.4f %.4f v%.2f\n" % p)
        report, _, _, values = self.grid(path, "--method", "3", "--lines", "4,4,3")
        self.assertEqual((report["points"], report["skipped"]), (10, 3))
        pts = as_read(raw)
        self.assertClose(values, idw(pts, data_bounds(pts), (4, 4, 3)), 1e-6, "rows without a point left out")

    def test_header_comments_hash_and_short_lines_and_chosen_columns(self):
        raw = scattered(15, 4)
        path = os.path.join(self.dir, "mixed.txt")
        with open(path, "w") as f:
            f.write("id\tvalue\teast\tnorth\tdepth\r\n")
            for n, (x, y, z, v) in enumerate(raw):
                if n % 4 == 0:
                    f.write("' a comment line\r\n# 9 9 9 9 9\r\n! 9 9 9 9 9\r\n// 9 9 9 9 9\r\n1 2\r\n\r\n")
                if n == 7:
                    f.write("%d,%.5f|%.4f,%.4f,%.4f\r\n" % (n, 1.2e10, x, y, z))  # no value: dropped
                f.write("%d\t%.5f %.4f,%.4f|%.4f\r\n" % (n, v, x, y, z))
        pts = as_read(raw)
        report, _, _, values = self.grid(path, "--method", "3", "--columns", "2,3,4,1", "--lines", "4,4,3")
        self.assertEqual(report["points"], 15)
        self.assertClose(values, idw(pts, data_bounds(pts), (4, 4, 3)), 1e-6, "mixed file")

    def test_failures_exit_1_with_the_programs_message(self):
        bad = os.path.join(self.dir, "bad.dat")
        with open(bad, "w") as f:
            f.write("1 2 3 4\n2 3 4 5\nnot a number\n3 4 5 6\n")
        out = os.path.join(self.dir, "bad.grd")
        code, _, err = run("grid", bad, "--out", out, "--method", "3")
        self.assertEqual(code, 1)
        self.assertIn("读文件出错，遇到异常的文件标志!出错行数:2.", err)
        self.assertFalse(os.path.exists(out))

        src = self.points_file(scattered(10, 1))
        cases = [
            (("--method", "0", "--lines", "2,5,5"), "至少需要3条网格线"),
            (("--method", "3", "--bounds", "20,30,0,8,0,5"), "读数据文件出错！"),
        ]
        for options, message in cases:
            code, _, err = run("grid", src, "--out", out, *options)
            self.assertEqual(code, 1, options)
            self.assertIn(message, err)
            self.assertFalse(os.path.exists(out))
        code, _, err = run("grid", os.path.join(self.dir, "missing.dat"), "--out", out, "--method", "3")
        self.assertEqual(code, 1)
        self.assertIn("打开文件出错！", err)
        two = self.points_file([(1, 2)], name="two.dat", header=None, fmt="%d %d")
        code, _, err = run("grid", two, "--out", out, "--method", "3")
        self.assertEqual(code, 1)
        self.assertIn("数据少于3列", err)

    def test_usage_errors_exit_2(self):
        src = self.points_file(scattered(5, 2))
        out = os.path.join(self.dir, "u.grd")
        for args in [
            ("grid", src, "--method", "3"),
            ("grid", src, "--out", out),
            ("grid", src, "--out", out, "--method", "6"),
            ("grid", src, "--out", out, "--method", "3", "--lines", "1,5,5"),
            ("grid", src, "--out", out, "--method", "3", "--columns", "0,1,2"),
            ("grid", src, "--out", out, "--method", "3", "--columns", "0,1,2,7"),
            ("grid", src, "--out", out, "--method", "3", "--bounds", "0,1,0,1,0"),
            ("grid", src, "--out", out, "--method", "3", "--log", "w"),
            ("grid", src, "--out", out, "--method", "5", "--blocks", "3.5,4,4"),
            ("grid", "--out", out, "--method", "3"),
        ]:
            code, _, err = run(*args)
            self.assertEqual(code, 2, args)
            self.assertIn("usage:", err)
        self.assertFalse(os.path.exists(out))
        code, out_text, _ = run("grid", "--help")
        self.assertEqual(code, 0)
        self.assertIn("--method", out_text)


if __name__ == "__main__":
    unittest.main()
