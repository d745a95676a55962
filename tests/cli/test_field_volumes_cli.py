"""voxmira-cli import / export / info against the field's own libraries:
SEG-Y files written by segyio (python3-segyio) and NetCDF files written by
netCDF4-python are imported node for node in the documented mapping, and what
we export is read back by those libraries in the same mapping. GOCAD voxets
are written here by hand, byte for byte as the format describes them.
Damaged and hostile files are refused with a message and write nothing.

Mappings checked:
  SEG-Y  X = inline, Z = crossline (both ascending), node (i, j, k) = sample
         ns-1-j; yMin = -(last sample position), yMax = -(first)
  NetCDF CF axis X -> X, Y -> Z, Z -> Y (negated for positive = "down"),
         descending coordinates reversed
  Voxet  X = u, Z = v, Y = w (Elevation) or -w (Depth)

Runs with Debian's Python (python3-segyio, python3-netcdf4, python3-numpy)."""
import json
import os
import struct
import subprocess
import tempfile
import unittest

import numpy as np
import netCDF4
import segyio

CLI = os.environ.get("VOXCLI", "voxmira-cli")
BLANK = np.float32(-1.0e10)


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def read_grid(path):
    """Header and values as an array indexed [k, j, i] (Z, Y, X)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"DSGD"
    nx, ny, nz = struct.unpack_from("<3i", data, 4)
    ext = struct.unpack_from("<8d", data, 16)
    values = np.frombuffer(data, "<f4", nx * ny * nz, 80).reshape(nz, ny, nx)
    return (nx, ny, nz), ext, values


def write_grid(path, ext, values_kji):
    nz, ny, nx = values_kji.shape
    with open(path, "wb") as f:
        f.write(b"DSGD" + struct.pack("<3i", nx, ny, nz) + struct.pack("<8d", *ext))
        f.write(np.ascontiguousarray(values_kji, "<f4").tobytes())


def segy_nodes(path, iline=189, xline=193, endian="big"):
    """What segyio itself reads from a file, put into our node order [k, j, i]."""
    with segyio.open(path, ignore_geometry=True, endian=endian) as f:
        ils = [f.header[t][iline] for t in range(f.tracecount)]
        xls = [f.header[t][xline] for t in range(f.tracecount)]
        uil, uxl = sorted(set(ils)), sorted(set(xls))
        ns = len(f.samples)
        nodes = np.zeros((len(uxl), ns, len(uil)), np.float32)
        for t in range(f.tracecount):
            nodes[uxl.index(xls[t]), :, uil.index(ils[t])] = np.asarray(f.trace[t], np.float32)[::-1]
        return uil, uxl, list(f.samples), nodes


def make_segy(path, ilines, xlines, ns, fmt=5, sorting=2, endian="big", order=None, iline=189, xline=193,
              dt=2000, delay=0, values=None, cdp=None, text=None, trace_ns=True):
    """A cube written by segyio: traces in `order` (a list of (il, xl[, offset])) or sorted."""
    spec = segyio.spec()
    spec.samples = list(range(ns))
    spec.format = fmt
    spec.endian = endian
    if order is None:
        if sorting == 2:
            order = [(il, xl) for il in ilines for xl in xlines]
        else:
            order = [(il, xl) for xl in xlines for il in ilines]
    spec.tracecount = len(order)
    rng = np.random.default_rng(len(order) * 31 + ns)
    with segyio.create(path, spec) as f:
        for t, key in enumerate(order):
            il, xl = key[0], key[1]
            h = {iline: il, xline: xl, segyio.su.dt: dt, segyio.su.delrt: delay, segyio.su.ns: ns if trace_ns else 0}
            if len(key) > 2:
                h[segyio.su.offset] = key[2]
            if cdp:
                x, y, scalar = cdp(il, xl)
                h.update({segyio.su.cdpx: x, segyio.su.cdpy: y, segyio.su.scalco: scalar})
            f.header[t] = h
            if values is not None:
                trace = values(il, xl)
            elif fmt in (2, 3):
                trace = rng.integers(-3000, 3000, ns)
            else:
                trace = rng.normal(0, 100, ns)
            f.trace[t] = np.asarray(trace, np.float32)
        f.bin.update(hdt=dt, hns=ns, format=fmt)
        if text is not None:
            f.text[0] = text
    return path


def patch(path, offset, fmt, value):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(struct.pack(fmt, value))


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def imported(self, src, *options):
        out = self.path("out.grd")
        if os.path.exists(out):
            os.unlink(out)
        code, stdout, stderr = run("import", src, "--out", out, *options)
        self.assertEqual(code, 0, stderr)
        counts, ext, values = read_grid(out)
        summary = json.loads(stdout)
        self.assertEqual((summary["nx"], summary["ny"], summary["nz"]), counts)
        return counts, ext, values, stderr

    def refused(self, src, says, *options):
        out = self.path("refused.grd")
        code, stdout, stderr = run("import", src, "--out", out, *options)
        self.assertEqual(code, 1, stderr)
        self.assertIn(says, stderr)
        self.assertEqual(stdout, "")
        self.assertFalse(os.path.exists(out))


class SegyImport(Base):
    def test_cubes_written_by_segyio_node_for_node(self):
        il, xl = [10, 11, 12, 13], [100, 102, 104]
        shuffled = [(a, b) for a in il for b in xl]
        np.random.default_rng(5).shuffle(shuffled)
        cases = [
            # name, make_segy arguments, import options
            ("ieee inline-sorted", dict(fmt=5), ()),
            ("ibm float", dict(fmt=1), ()),
            ("int32", dict(fmt=2), ()),
            ("int16", dict(fmt=3), ()),
            ("crossline-sorted", dict(sorting=1), ()),
            ("little-endian", dict(endian="little"), ()),
            ("little-endian ibm crossline-sorted", dict(endian="little", fmt=1, sorting=1), ()),
            ("descending lines", dict(order=[(a, b) for a in il[::-1] for b in xl[::-1]]), ()),
            ("unsorted", dict(order=shuffled), ()),
            ("long traces", dict(ns=6000, dt=500), ()),
            ("other header bytes", dict(iline=9, xline=21), ("--iline-byte", "9", "--xline-byte", "21")),
        ]
        for name, kw, options in cases:
            with self.subTest(name):
                ns = kw.pop("ns", 8)  # even: segyio 1.8 writes odd-length int16 traces one sample short
                dt = kw.pop("dt", 2000)
                src = make_segy(self.path("cube.sgy"), il, xl, ns, dt=dt, delay=100, **kw)
                counts, ext, values, _ = self.imported(src, *options)
                uil, uxl, samples, nodes = segy_nodes(src, kw.get("iline", 189), kw.get("xline", 193),
                                                      kw.get("endian", "big"))
                self.assertEqual(counts, (4, ns, 3))
                self.assertEqual(ext[:6], (10, 13, -(100 + (ns - 1) * dt / 1000), -100, 100, 104))
                self.assertEqual(ext[:6], (uil[0], uil[-1], -samples[-1], -samples[0], uxl[0], uxl[-1]))
                np.testing.assert_array_equal(values, nodes)
                self.assertEqual(ext[6:], (float(nodes.min()), float(nodes.max())))

    def test_mapping_by_hand(self):
        # Sample s of the trace at (il, xl) holds il*1000 + xl*10 + s: node (i, j, k) must
        # hold the i-th inline's, k-th crossline's sample ns-1-j.
        ns = 5
        src = make_segy(self.path("m.sgy"), [3, 1, 2], [7, 5], ns, order=[(3, 7), (1, 5), (2, 7), (3, 5), (1, 7), (2, 5)],
                        values=lambda a, b: [a * 1000 + b * 10 + s for s in range(ns)])
        counts, ext, values, _ = self.imported(src)
        for k, b in enumerate([5, 7]):
            for j in range(ns):
                for i, a in enumerate([1, 2, 3]):
                    self.assertEqual(values[k, j, i], a * 1000 + b * 10 + (ns - 1 - j))

    def test_world_coordinates(self):
        il, xl = [1, 2, 3], [20, 21, 22, 23]
        aligned = make_segy(self.path("w.sgy"), il, xl, 4,
                            cdp=lambda a, b: (int(500000 + a * 1250), int(7000000 + b * 2500), -100))
        _, ext, _, stderr = self.imported(aligned, "--coordinates", "world")
        self.assertEqual(ext[:2], (5000 + 12.5, 5000 + 37.5))
        self.assertEqual(ext[4:6], (70000 + 20 * 25, 70000 + 23 * 25))
        self.assertEqual(stderr, "")
        _, ext, _, _ = self.imported(aligned, "--coordinates", "lines")
        self.assertEqual((ext[0], ext[1], ext[4], ext[5]), (1, 3, 20, 23))
        for name, cdp, says in [
            ("rotated", lambda a, b: (a * 100 + b * 10, b * 100 - a * 10, 1), "CDP X不只随主测线变化"),
            ("decreasing", lambda a, b: (-a * 100, b * 100, 1), "CDP X随主测线号减小"),
            ("no coordinates", None, "没有CDP坐标"),
        ]:
            with self.subTest(name):
                src = make_segy(self.path("r.sgy"), il, xl, 4, cdp=cdp)
                _, ext, _, stderr = self.imported(src, "--coordinates", "world")
                self.assertIn(says, stderr)
                self.assertEqual((ext[0], ext[1], ext[4], ext[5]), (1, 3, 20, 23))

    def test_text_header(self):
        card = "C 1 CLIENT: TEST SURVEY  AREA: NORTH BLOCK".ljust(80) + "C 2 PROCESSED: POST-STACK TIME MIGRATION".ljust(80)
        src = make_segy(self.path("t.sgy"), [1, 2], [1, 2], 3, text=card.ljust(3200))
        code, stdout, stderr = run("info", src, "--text-header")
        self.assertEqual(code, 0, stderr)
        lines = stdout.split("\n")
        self.assertEqual(lines[0], "C 1 CLIENT: TEST SURVEY  AREA: NORTH BLOCK")
        self.assertEqual(lines[1], "C 2 PROCESSED: POST-STACK TIME MIGRATION")
        self.assertEqual(len(lines), 41)
        code, stdout, stderr = run("info", src)
        self.assertEqual(code, 0, stderr)
        info = json.loads(stdout)
        self.assertEqual((info["nx"], info["ny"], info["nz"], info["blank"]), (2, 3, 2, 0))
        self.assertIn("min", info)

    def test_refused_files(self):
        il, xl = [1, 2, 3], [1, 2]
        full = [(a, b) for a in il for b in xl]
        good = make_segy(self.path("good.sgy"), il, xl, 5, trace_ns=False)
        with open(good, "rb") as f:
            data = f.read()

        def variant(name, change):
            p = self.path(name)
            with open(p, "wb") as f:
                f.write(change(bytearray(data)))
            return p

        def setb(pos, fmt, v):
            def change(b):
                struct.pack_into(fmt, b, pos, v)
                return bytes(b)
            return change

        cases = [
            ("2D line", make_segy(self.path("2d.sgy"), [5], [1, 2, 3, 4], 5), "二维测线"),
            ("no line numbers", make_segy(self.path("zero.sgy"), [0], [0], 5, order=[(0, 0)] * 4), "都相同"),
            ("prestack", make_segy(self.path("pre.sgy"), il, xl, 5, order=[(a, b, o) for a, b in full for o in (100, 200)]), "叠前"),
            ("missing trace", make_segy(self.path("miss.sgy"), il, xl, 5, order=full[:-1]), "缺道"),
            ("duplicate trace", make_segy(self.path("dup.sgy"), il, xl, 5, order=full[:-1] + [full[0]]), "重复"),
            ("one trace", make_segy(self.path("one.sgy"), [1], [1], 5), "只有一道"),
            ("one sample", make_segy(self.path("ns1.sgy"), il, xl, 1), "至少需要2个节点"),
            ("zero samples", variant("ns0.sgy", setb(3220, ">h", 0)), "采样点数为0"),
            ("negative sample count", variant("nsneg.sgy", setb(3220, ">h", -5)), "文件长度与道长不符"),
            ("truncated", variant("cut.sgy", lambda b: bytes(b[:-100])), "截断"),
            ("header only", variant("head.sgy", lambda b: bytes(b[:3600])), "只有文件头"),
            ("shorter than a header", variant("tiny.sgy", lambda b: bytes(b[:2000])), "3600"),
            ("negative interval", variant("dtneg.sgy", setb(3216, ">h", -2000)), "采样间隔为负"),
            ("unsupported format", variant("fmt4.sgy", setb(3224, ">h", 4)), "不支持的SEG-Y采样格式4"),
            ("no format code", variant("fmt0.sgy", setb(3224, ">h", 0)), "采样格式码无效"),
            ("huge extended text count", variant("ext.sgy", setb(3504, ">h", 30000)), "截断"),
        ]
        for name, src, says in cases:
            with self.subTest(name):
                self.refused(src, says)
        with self.subTest("bad byte position"):
            self.refused(good, "道头字节位置190", "--iline-byte", "190")


class SegyExport(Base):
    def grid(self, ext, shape=(3, 6, 4), seed=1):
        nz, ny, nx = shape
        values = np.random.default_rng(seed).normal(0, 10, shape).astype(np.float32)
        src = self.path("g.grd")
        write_grid(src, ext, values)
        return src, values

    def test_segyio_reads_what_we_export(self):
        cases = [
            ("whole line numbers", (100, 106, -1010.0, -1000.0, 20, 28, -5, 5), [100, 102, 104, 106], [20, 24, 28]),
            ("not whole", (0.5, 2.0, -10.0, 0.0, 0.0, 1.0, -5, 5), [1, 2, 3, 4], [1, 2, 3]),
        ]
        for name, ext, uil, uxl in cases:
            with self.subTest(name):
                src, values = self.grid(ext)
                values[1, 2, 3] = BLANK
                write_grid(src, ext, values)
                out = self.path("e.sgy")
                code, stdout, stderr = run("export", src, "--out", out)
                self.assertEqual(code, 0, stderr)
                self.assertEqual(json.loads(stdout)["blank"], 1)
                with segyio.open(out) as f:
                    self.assertEqual(list(f.ilines), uil)
                    self.assertEqual(list(f.xlines), uxl)
                    self.assertEqual(f.bin[segyio.BinField.Format], 5)
                    step = (ext[3] - ext[2]) / 5
                    np.testing.assert_allclose(f.samples, [-ext[3] + s * step for s in range(6)])
                    cube = segyio.tools.cube(f)  # [inline, crossline, sample]
                np.testing.assert_array_equal(np.transpose(cube, (1, 2, 0))[:, ::-1, :], values)
                # and back, with world coordinates from the CDP X/Y
                counts, back_ext, back, _ = self.imported(out, "--coordinates", "world")
                np.testing.assert_array_equal(back, values)
                np.testing.assert_allclose(back_ext[:6], ext[:6], atol=0.006)

    def test_export_refuses_what_segy_cannot_hold(self):
        src, _ = self.grid((0, 1, 0, 1e6, 0, 1, 0, 1))
        code, _, stderr = run("export", src, "--out", self.path("x.sgy"))
        self.assertEqual(code, 1)
        self.assertIn("采样间隔", stderr)
        self.assertFalse(os.path.exists(self.path("x.sgy")))


def write_nc(path, dims, data, fmt="NETCDF4", coords=None, var="v", dtype="f4", attrs=None, coord_attrs=None,
             fill=None, extra=None):
    """dims: names in file order; data: array in that order; coords: name -> values."""
    with netCDF4.Dataset(path, "w", format=fmt) as d:
        for name, n in zip(dims, data.shape):
            d.createDimension(name, n)
        for name, values in (coords or {}).items():
            c = d.createVariable(name, "f8", (name,))
            c[:] = values
            for k, v in (coord_attrs or {}).get(name, {}).items():
                setattr(c, k, v)
        v = d.createVariable(var, dtype, dims, fill_value=fill)
        v.set_auto_maskandscale(False)
        for k, val in (attrs or {}).items():
            setattr(v, k, val)
        v[:] = data
        if extra:
            extra(d)
    return path


class NetcdfImport(Base):
    AX = {"lon": {"axis": "X"}, "northing": {"standard_name": "projection_y_coordinate"}, "depth": {"positive": "down"}}

    def test_every_dimension_order(self):
        # volume X from lon (0..3 step 1.5), Z from northing (100..200), Y = -depth (depth 10, 20, 30)
        x = np.array([0.0, 1.5, 3.0, 4.5])
        y = np.array([100.0, 150.0, 200.0])
        z = np.array([10.0, 20.0, 30.0, 40.0, 50.0])
        full = np.random.default_rng(3).normal(size=(3, 5, 4)).astype(np.float32)  # [k(y), j(z), i(x)] as depth ascends
        import itertools
        names = {"lon": x, "northing": y, "depth": z}
        for order in itertools.permutations(["depth", "northing", "lon"]):
            with self.subTest(order):
                axes = {"northing": 0, "depth": 1, "lon": 2}
                data = np.transpose(full, [axes[n] for n in order])
                src = write_nc(self.path("o.nc"), order, data, coords=names, coord_attrs=self.AX)
                counts, ext, values, _ = self.imported(src)
                self.assertEqual(counts, (4, 5, 3))
                self.assertEqual(ext[:6], (0, 4.5, -50, -10, 100, 200))
                # volume Y ascends: j = 0 is the deepest level
                np.testing.assert_array_equal(values, full[:, ::-1, :])

    def test_variants(self):
        rng = np.random.default_rng(4)
        raw = rng.integers(-1000, 1000, size=(3, 4, 5)).astype(np.int16)  # (z, y, x)
        raw[0, 0, 0] = -999
        raw[1, 1, 1] = 777
        xs, ys, zs = np.arange(5) * 2.0, np.arange(4) * 3.0, np.arange(3) * 10.0
        packed = dict(scale_factor=0.5, add_offset=100.0, missing_value=np.int16(777))
        cases = [
            # name, write_nc kwargs, expected [k, j, i] values, expected extents
            ("classic packed int16 with fill", dict(fmt="NETCDF3_CLASSIC", dtype="i2", fill=np.int16(-999), attrs=packed),
             lambda: np.where(np.isin(raw, [-999, 777]), BLANK, raw * 0.5 + 100.0).transpose(1, 0, 2),
             (0, 8, 0, 20, 0, 9)),
            ("64-bit offset, no fill value", dict(fmt="NETCDF3_64BIT_OFFSET", dtype="f4"),
             lambda: raw.astype(np.float32).transpose(1, 0, 2), (0, 8, 0, 20, 0, 9)),
            ("valid range", dict(dtype="i2", attrs=dict(valid_range=np.array([-500, 900], np.int16), scale_factor=2.0)),
             lambda: np.where((raw < -500) | (raw > 900), BLANK, raw * 2.0).transpose(1, 0, 2),
             (0, 8, 0, 20, 0, 9)),
            ("elevation up", dict(coord_attrs={"z": {"positive": "up", "units": "m"}}),
             lambda: raw.astype(np.float32).transpose(1, 0, 2), (0, 8, 0, 20, 0, 9)),
            ("depth down", dict(coord_attrs={"z": {"positive": "down"}}),
             lambda: raw.astype(np.float32).transpose(1, 0, 2)[:, ::-1, :], (0, 8, -20, 0, 0, 9)),
            ("descending x", dict(coords={"x": xs[::-1], "y": ys, "z": zs}),
             lambda: raw.astype(np.float32).transpose(1, 0, 2)[:, :, ::-1], (0, 8, 0, 20, 0, 9)),
            ("no coordinate variables", dict(coords={}),
             lambda: raw.astype(np.float32).transpose(1, 0, 2), (0, 4, 0, 2, 0, 3)),
        ]
        for name, kw, expect, extents in cases:
            with self.subTest(name):
                kw.setdefault("coords", {"x": xs, "y": ys, "z": zs})
                data = raw if kw.get("dtype") == "i2" else raw.astype(np.float32)
                src = write_nc(self.path("v.nc"), ("z", "y", "x"), data, **kw)
                counts, ext, values, _ = self.imported(src)
                self.assertEqual(counts, (5, 3, 4))
                self.assertEqual(ext[:6], extents)
                np.testing.assert_array_equal(values, expect().astype(np.float32))

    def test_fill_value_written_by_netcdf4(self):
        data = np.ma.masked_array(np.arange(24, dtype=np.float32).reshape(2, 3, 4), mask=False)
        data.mask[1, 2, 3] = True
        src = self.path("m.nc")
        with netCDF4.Dataset(src, "w") as d:
            for n, c in zip(("z", "y", "x"), data.shape):
                d.createDimension(n, c)
            v = d.createVariable("t", "f4", ("z", "y", "x"), fill_value=-1.0)
            v[:] = data
        _, _, values, _ = self.imported(src)
        self.assertEqual(values[2, 1, 3], BLANK)
        self.assertEqual(int((values == BLANK).sum()), 1)

    def test_variable_choice(self):
        data = np.zeros((2, 2, 2), np.float32)

        def more(d):
            d.createVariable("b", "f4", ("z", "y", "x"))[:] = data + 7
            d.createVariable("flat", "f4", ("y", "x"))[:] = data[0]
        src = write_nc(self.path("two.nc"), ("z", "y", "x"), data, var="a", extra=more)
        self.refused(src, "多个三维变量（a、b）")
        _, _, values, _ = self.imported(src, "--var", "b")
        self.assertTrue((values == 7).all())
        self.refused(src, "没有变量nope", "--var", "nope")
        self.refused(src, "变量flat是2维的", "--var", "flat")

    def test_refused_files(self):
        data = np.ones((3, 4, 5), np.float32)
        xs = np.arange(5.0)
        irregular = write_nc(self.path("irr.nc"), ("z", "y", "x"), data,
                             coords={"x": [0, 1, 2, 4, 5], "y": np.arange(4.0), "z": np.arange(3.0)})
        single = write_nc(self.path("one.nc"), ("z", "y", "x"), np.ones((1, 4, 5), np.float32))
        unknown = write_nc(self.path("unk.nc"), ("a", "b", "c"), data)
        big = np.arange(40 * 30 * 20, dtype=np.float32).reshape(20, 30, 40)
        cases = [("irregular spacing", irregular, "不是等间距"), ("single coordinate", single, "至少需要2个节点"),
                 ("unknown axes", unknown, "无法确定维"),
                 ("rank 1 only", write_nc(self.path("r1.nc"), ("x",), xs), "没有三维变量")]
        for fmt in ("NETCDF3_CLASSIC", "NETCDF4"):
            full = write_nc(self.path("full.nc"), ("z", "y", "x"), big, fmt=fmt)
            with open(full, "rb") as f:
                b = f.read()
            cut = self.path("cut-%s.nc" % fmt)
            with open(cut, "wb") as f:
                f.write(b[: len(b) // 2])
            cases.append(("truncated " + fmt, cut, "文件格式不对"))
        with open(self.path("junk.nc"), "wb") as f:
            f.write(b"CDF\x01" + b"\xff" * 60)
        cases.append(("damaged header", self.path("junk.nc"), "文件格式不对"))
        for name, src, says in cases:
            with self.subTest(name):
                self.refused(src, says)


class NetcdfExport(Base):
    def test_netcdf4_reads_what_we_export(self):
        values = np.random.default_rng(8).normal(size=(3, 4, 5)).astype(np.float32)  # [k, j, i]
        values[2, 1, 0] = BLANK
        src = self.path("g.grd")
        ext = (10.0, 14.0, -30.0, -0.0, 200.0, 260.0, -3.0, 3.0)
        write_grid(src, ext, values)
        out = self.path("e.nc")
        code, _, stderr = run("export", src, "--out", out)
        self.assertEqual(code, 0, stderr)
        with netCDF4.Dataset(out) as d:
            self.assertEqual(d.data_model, "NETCDF4")
            v = d["value"]
            self.assertEqual(v.dimensions, ("z", "y", "x"))
            self.assertEqual((d["x"].axis, d["y"].axis, d["z"].axis, d["z"].positive), ("X", "Y", "Z", "up"))
            np.testing.assert_allclose(d["x"][:], [10, 11, 12, 13, 14])
            np.testing.assert_allclose(d["y"][:], [200, 230, 260])
            np.testing.assert_allclose(d["z"][:], [-30, -20, -10, 0])
            a = v[:]  # (z, y, x), the blank masked by _FillValue
            self.assertTrue(a.mask[1, 2, 0])
            self.assertEqual(int(a.mask.sum()), 1)
            np.testing.assert_array_equal(a.filled(BLANK), values.transpose(1, 0, 2))
        counts, back_ext, back, _ = self.imported(out)
        self.assertEqual(back_ext, ext)
        np.testing.assert_array_equal(back, values)


def write_voxet(dirname, stem, n, origin=(0, 0, 0), u=(1, 0, 0), v=(0, 1, 0), w=(0, 0, 1), amin=(0, 0, 0),
                amax=(1, 1, 1), zpositive="Elevation", props=(("density", None),), nodata=-99999.0, esize=4,
                prop_file_prefix=""):
    """A voxet as modelling packages write it; props: (name, array[w, v, u]) or None for a ramp."""
    lines = ["GOCAD Voxet 1", "HEADER {", "name:%s" % stem, "}", "GOCAD_ORIGINAL_COORDINATE_SYSTEM", "NAME Default",
             'AXIS_NAME "X" "Y" "Z"', 'AXIS_UNIT "m" "m" "m"', "ZPOSITIVE %s" % zpositive,
             "END_ORIGINAL_COORDINATE_SYSTEM",
             "AXIS_O %g %g %g" % origin, "AXIS_U %g %g %g" % u, "AXIS_V %g %g %g" % v, "AXIS_W %g %g %g" % w,
             "AXIS_MIN %g %g %g" % amin, "AXIS_MAX %g %g %g" % amax, "AXIS_N %d %d %d" % n,
             'AXIS_NAME "X" "Y" "Z"', 'AXIS_UNIT "m" "m" "m"', "AXIS_TYPE even even even", ""]
    arrays = {}
    for p, (name, arr) in enumerate(props, 1):
        if arr is None:
            arr = (np.arange(n[0] * n[1] * n[2], dtype=np.float32) + 1000 * p).reshape(n[2], n[1], n[0])
        arrays[name] = arr
        fname = "%s_%s@@" % (stem, name)
        with open(os.path.join(dirname, fname), "wb") as f:
            f.write(np.ascontiguousarray(arr, ">f4").tobytes())
        lines += ['PROPERTY %d "%s"' % (p, name), 'PROPERTY_CLASS %d "%s"' % (p, name),
                  'PROPERTY_CLASS_HEADER %d "%s" {' % (p, name), "low_clip:0", "high_clip:1", "}",
                  "PROP_UNIT %d none" % p, "PROP_NO_DATA_VALUE %d %g" % (p, nodata), "PROP_ESIZE %d %d" % (p, esize),
                  "PROP_ETYPE %d IEEE" % p, "PROP_FORMAT %d RAW" % p, "PROP_OFFSET %d 0" % p,
                  "PROP_FILE %d %s%s" % (p, prop_file_prefix, fname)]
    lines.append("END")
    path = os.path.join(dirname, stem + ".vo")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path, arrays


class Voxet(Base):
    def test_voxets_node_for_node(self):
        n = (4, 3, 5)  # u, v, w
        cases = [
            # name, write_voxet kwargs, expected extents, expected [k, j, i] from the [w, v, u] array
            ("elevation", dict(origin=(1000, 2000, -500), u=(300, 0, 0), v=(0, 200, 0), w=(0, 0, 400)),
             (1000, 1300, -500, -100, 2000, 2200), lambda a: a.transpose(1, 0, 2)),
            ("depth", dict(origin=(0, 0, 100), u=(3, 0, 0), v=(0, 2, 0), w=(0, 0, 40), zpositive="Depth"),
             (0, 3, -140, -100, 0, 2), lambda a: a.transpose(1, 0, 2)[:, ::-1, :]),
            ("axis min and max", dict(u=(10, 0, 0), v=(0, 10, 0), w=(0, 0, 10), amin=(1, 2, 3), amax=(4, 5, 7)),
             (10, 40, 30, 70, 20, 50), lambda a: a.transpose(1, 0, 2)),
            ("negative u", dict(origin=(100, 0, 0), u=(-30, 0, 0)),
             (70, 100, 0, 1, 0, 1), lambda a: a.transpose(1, 0, 2)[:, :, ::-1]),
            ("absolute property path", dict(prop_file_prefix="C:\\models\\old\\"),
             (0, 1, 0, 1, 0, 1), lambda a: a.transpose(1, 0, 2)),
        ]
        for name, kw, extents, expect in cases:
            with self.subTest(name):
                src, arrays = write_voxet(self.dir, "m", n, **kw)
                counts, ext, values, _ = self.imported(src)
                self.assertEqual(counts, (4, 5, 3))
                np.testing.assert_allclose(ext[:6], extents)
                np.testing.assert_array_equal(values, expect(arrays["density"]))

    def test_property_choice_and_no_data(self):
        n = (2, 2, 2)
        b = np.arange(8, dtype=np.float32).reshape(2, 2, 2)
        b[1, 1, 1] = -99999.0
        src, _ = write_voxet(self.dir, "p", n, props=(("density", None), ("velocity", b)))
        _, _, values, _ = self.imported(src)
        self.assertEqual(values[0, 0, 0], 1000)
        _, _, values, _ = self.imported(src, "--var", "velocity")
        self.assertEqual(values[1, 1, 1], BLANK)
        self.assertEqual(values[0, 1, 0], 4)  # node (0, 1, 0): u=0, w=1, v=0
        self.refused(src, "没有属性porosity", "--var", "porosity")

    def test_refused_voxets(self):
        n = (3, 3, 3)
        cases = [
            ("rotated", dict(u=(1, 1, 0), v=(-1, 1, 0)), "旋转"),
            ("single node", dict(n=(3, 1, 3)), "至少需要2个节点"),
            ("element size", dict(esize=2), "4字节IEEE"),
        ]
        for name, kw, says in cases:
            with self.subTest(name):
                src, _ = write_voxet(self.dir, "bad", kw.pop("n", n), **kw)
                self.refused(src, says)
        src, _ = write_voxet(self.dir, "gone", n)
        os.unlink(self.path("gone_density@@"))
        with self.subTest("missing property file"):
            self.refused(src, "gone_density@@")
        src, _ = write_voxet(self.dir, "short", n)
        with open(self.path("short_density@@"), "r+b") as f:
            f.truncate(50)
        with self.subTest("short property file"):
            self.refused(src, "太短")

    def test_export_writes_a_voxet(self):
        values = np.random.default_rng(2).normal(size=(3, 4, 5)).astype(np.float32)
        values[0, 0, 1] = BLANK
        src = self.path("g.grd")
        write_grid(src, (0.5, 2.5, -7.0, -1.0, 3.0, 9.0, -1, 1), values)
        out = self.path("model.vo")
        code, _, stderr = run("export", src, "--out", out)
        self.assertEqual(code, 0, stderr)
        with open(out) as f:
            header = f.read()
        self.assertIn("AXIS_N 5 3 4", header)
        self.assertIn("PROP_FILE 1 model_value@@", header)
        with open(self.path("model_value@@"), "rb") as f:
            data = np.frombuffer(f.read(), ">f4").reshape(4, 3, 5)  # [w, v, u]
        np.testing.assert_array_equal(data, values.transpose(1, 0, 2))
        counts, ext, back, _ = self.imported(out)
        self.assertEqual(ext[:6], (0.5, 2.5, -7.0, -1.0, 3.0, 9.0))
        np.testing.assert_array_equal(back, values)


class Conversions(Base):
    def test_every_format_into_every_other(self):
        values = np.random.default_rng(9).normal(size=(3, 4, 5)).astype(np.float32)
        values[1, 2, 3] = BLANK
        ext = (100.0, 108.0, -12.0, -6.0, 20.0, 22.0, -2.0, 2.0)
        src = self.path("g.grd")
        write_grid(src, ext, values)
        chain = ["a.sgy", "b.nc", "c.vo", "d.vti", "e.grd", "f.segy", "g.grd"]
        prev = src
        for name in chain:
            out = self.path(name)
            code, stdout, stderr = run("export", prev, "--out", out)
            self.assertEqual(code, 0, "%s: %s" % (name, stderr))
            self.assertEqual(json.loads(stdout)["blank"], 1, name)
            prev = out
        counts, back_ext, back, _ = self.imported(prev)
        np.testing.assert_array_equal(back, values)
        self.assertEqual(back_ext[:6], ext[:6])

    def test_usage(self):
        src = self.path("g.grd")
        write_grid(src, (0, 1, 0, 1, 0, 1, 0, 1), np.zeros((2, 2, 2), np.float32))
        for args in (("export", src, "--out", self.path("x.png")), ("import", src),
                     ("import", src, "--out", self.path("o.grd"), "--iline-byte", "0"),
                     ("import", src, "--out", self.path("o.grd"), "--coordinates", "utm")):
            with self.subTest(args):
                self.assertEqual(run(*args)[0], 2)
        code, stdout, _ = run("import", "--help")
        self.assertEqual(code, 0)
        self.assertIn("--iline-byte", stdout)


if __name__ == "__main__":
    unittest.main()
