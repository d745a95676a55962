"""voxmira-cli post and render --post: Post files made here (headers, comments
first, GBK and UTF-8 labels, missing label fields, numeric labels, damaged
lines, random mixtures) read by the tool and by an independent reader written
from the file's rules."""
import json
import os
import random
import re
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("VOXCLI", "voxmira-cli")


def run(*args):
    p = subprocess.run([CLI, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8", "replace")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---- the independent reader

def decode(data):
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        text = data.decode("utf-8")
        if not any(0x80 <= ord(c) <= 0x7FF for c in text):
            return text
    except UnicodeDecodeError:
        pass
    return data.decode("gbk", "replace")


def skipped(line):
    s = line.strip(" \t\r")
    return len(s) < 2 or s[0] in "'#!/"


def fields(line):
    return [f for f in re.split(r"[, |\t#;]+", line) if f]


def is_number(t):
    return t != "" and all(c in "+-.0123456789eE" for c in t)


def to_number(t):
    m = re.match(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", t)
    return float(m.group(0)) if m else 0.0


def plain_decimal(t):
    return re.fullmatch(r"[+-]?(\d+\.?\d*|\.\d+)", t) is not None


def cut(t, n):
    p = t.find(".")
    return t[: p + n + 1] if p > 0 else t


def reference(data, cols=None, decimals=1):
    lines = [l[:-1] if l.endswith("\r") else l for l in decode(data).split("\n")]
    data_lines = [l for l in lines if not skipped(l)]
    if not data_lines:
        return {"error": "文件内容为空！"}
    first = fields(data_lines[0])
    if len(first) < 2:
        return {"error": "标注数据缺失:数据少于2列！"}
    if len(data_lines) > 1:
        nxt = fields(data_lines[1])
        header = any(not is_number(f) and i < len(nxt) and is_number(nxt[i]) for i, f in enumerate(first))
    else:
        header = not any(is_number(f) for f in first)
    if cols is None:
        cols = (1, 0, 3 if len(first) >= 3 else 0, 0)  # the dialog's defaults
    elif max(cols) > len(first):
        return {"usage": True}
    rows = data_lines[1:] if header else data_lines
    names = first if header else ["Colomn %s" % chr(65 + i) for i in range(len(first))]
    out = {"columns": len(first), "lines": len(rows), "header": header, "names": names}
    coords = [[], [], []]
    labels = []
    for n, line in enumerate(rows):
        f = fields(line)
        for a in range(3):
            c = cols[a]
            if c == 0:
                continue
            if c > len(f) or not is_number(f[c - 1]):
                return {"error": "读文件出错，遇到异常的文件标志!出错行数:%d.\n%s" % (n, line)}
            coords[a].append(f32(to_number(f[c - 1])))
        if cols[3]:
            t = f[cols[3] - 1] if cols[3] <= len(f) else ""
            labels.append(cut(t, decimals) if plain_decimal(t) else t)
    out["count"] = len(rows)
    out["labels"] = labels
    out["ranges"] = {k: [min(v), max(v)] for k, v in zip("xyz", coords) if v and cols["xyz".index(k)]}
    return out


class PostCli(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def check(self, data, cols=None, decimals=None):
        path = self.write("p.dat", data)
        args = ["post", path]
        if cols is not None:
            args += ["--columns", ",".join(map(str, cols))]
        if decimals is not None:
            args += ["--decimals", str(decimals)]
        code, out, err = run(*args)
        want = reference(data, cols, 1 if decimals is None else decimals)
        if "usage" in want:
            self.assertEqual(code, 2, out)
            return want
        if "error" in want:
            self.assertEqual(code, 1, out)
            self.assertIn(want["error"], err)
            return want
        self.assertEqual(code, 0, err)
        got = json.loads(out)
        self.assertEqual(got, want)
        return got

    def test_header_comments_gbk_and_missing_labels(self):
        text = ("' site survey\n# exported\n// note\n\n东 北 深 名称\n".encode("gbk")
                + "100.5 200.25 -30 钻孔1 \n101\t201\t-31\t断层\n".encode("gbk")
                + b"102,202,-32,12.345\n"
                + b"103;203;-33;1e-5\n"
                + b"104 204 -34\n")
        got = self.check(text, cols=(1, 3, 2, 4), decimals=2)
        self.assertEqual(got["labels"], ["钻孔1", "断层", "12.34", "1e-5", ""])
        self.assertTrue(got["header"])
        self.assertEqual(got["names"], ["东", "北", "深", "名称"])
        self.assertEqual(got["ranges"]["y"], [-34, -30])

    def test_utf8_labels_without_header_and_decimals(self):
        text = "10 20 30 钻孔ZK1\n11 21 31 ZK2\n12 22 32 3.14159\n13 23 33\n".encode("utf-8")
        got = self.check(text, cols=(1, 2, 3, 4), decimals=0)
        self.assertEqual(got["labels"], ["钻孔ZK1", "ZK2", "3.", ""])
        self.assertFalse(got["header"])
        self.check(text)  # the dialog's defaults: x 1, z 3, no labels

    def test_refused_files(self):
        self.check(b"# nothing\n' at all\n")
        self.check(b"1\n22\n333\n")
        self.check(b"1 2 3\n4 5 6\n7 8 9\n10 11 12\nq 14 15\n")
        code, _, err = run("post", os.path.join(self.tmp.name, "missing.dat"))
        self.assertEqual(code, 1)
        self.assertIn("打开文件出错！", err)

    def test_bad_usage(self):
        path = self.write("p.dat", b"1 2 3\n")
        for args in (["--columns", "1,2"], ["--columns", "1,2,3,x"], ["--decimals", "11"],
                     ["--columns", "1,0,9,0"], ["--bogus"]):
            code, _, _ = run("post", path, *args)
            self.assertEqual(code, 2, args)

    def test_random_files(self):
        rng = random.Random(7)
        seps = [" ", ",", "\t", ";", " | ", "#"]
        for trial in range(40):
            ncol = rng.randint(2, 6)
            lines = []
            for _ in range(rng.randint(0, 3)):
                lines.append(rng.choice(["' c", "# c", "!x", "//y", "", " ", "5", "/ z"]))
            if rng.random() < 0.5:
                lines.append(" ".join("h%d" % i for i in range(ncol)))
            for _ in range(rng.randint(1, 30)):
                row = []
                for c in range(ncol):
                    r = rng.random()
                    if r < 0.6:
                        row.append("%.*f" % (rng.randint(0, 4), rng.uniform(-1e4, 1e4)))
                    elif r < 0.8:
                        row.append("%de%d" % (rng.randint(1, 9), rng.randint(-3, 3)))
                    else:
                        row.append(rng.choice(["ZK%d" % rng.randint(1, 99), "孔", "p.q", "-"]))
                if rng.random() < 0.15:
                    row = row[: rng.randint(1, ncol)]
                lines.append(rng.choice(seps).join(row))
                if rng.random() < 0.1:
                    lines.append(rng.choice(["# mid", "", "' mid"]))
            data = ("\r\n" if trial % 3 == 0 else "\n").join(lines).encode("gbk" if trial % 2 else "utf-8")
            cols = tuple(rng.randint(0, ncol) for _ in range(4))
            with self.subTest(trial=trial, cols=cols):
                self.check(data, cols=cols, decimals=rng.randint(0, 4))


class RenderPost(unittest.TestCase):
    def test_crosses_stand_where_the_demo_points_are(self):
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(run("demo", d)[0], 0)
            post = os.path.join(d, "post.dat")
            code, out, err = run("post", post)
            self.assertEqual(code, 0, err)
            info = json.loads(out)
            self.assertGreater(info["count"], 3)
            # Inside the demo volume (0..590 east, 0..490 north).
            self.assertTrue(0 <= info["ranges"]["x"][0] and info["ranges"]["x"][1] <= 590)
            self.assertTrue(0 <= info["ranges"]["z"][0] and info["ranges"]["z"][1] <= 490)
            plain, marked = os.path.join(d, "plain.bmp"), os.path.join(d, "marked.bmp")
            grd = os.path.join(d, "demo.grd")
            self.assertEqual(run("render", grd, "--out", plain, "--size", "400,400")[0], 0)
            code, _, err = run("render", grd, "--out", marked, "--size", "400,400", "--post", post)
            self.assertEqual(code, 0, err)
            a, b = read_bmp(plain), read_bmp(marked)
            changed = [q for p, q in zip(a, b) if p != q]
            # Plainly visible: a good number of pixels per cross, all of them red.
            self.assertGreater(len(changed), 20 * info["count"])
            reddish = [q for q in changed if q[0] > 100 and q[1] < 60 and q[2] < 60]
            self.assertGreater(len(reddish), 0.9 * len(changed))
            code, _, err = run("render", grd, "--out", marked, "--post", os.path.join(d, "none.dat"))
            self.assertEqual(code, 1)
            self.assertIn("打开文件出错！", err)


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 24, bpp
    stride = (w * 3 + 3) & ~3
    px = []
    for y in range(abs(h)):
        row = data[offset + y * stride: offset + y * stride + w * 3]
        px.extend((row[i + 2], row[i + 1], row[i]) for i in range(0, w * 3, 3))
    return px


if __name__ == "__main__":
    unittest.main()
