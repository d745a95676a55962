"""The lower layers link alone: a small program and a Python extension
module built against voxcore_formats only read the demo volume as the batch
tool's info reads it."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["VOX_LINK_DIR"]
CLI = os.environ["VOXCLI"]


class LowerLayersAlone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        subprocess.run([CLI, "demo", cls.tmp.name], check=True, capture_output=True)
        cls.grid = os.path.join(cls.tmp.name, "demo.grd")
        cls.vti = os.path.join(cls.tmp.name, "demo.vti")
        subprocess.run([CLI, "export", cls.grid, "--out", cls.vti], check=True, capture_output=True)
        cls.info = json.loads(subprocess.run([CLI, "info", cls.grid], check=True, capture_output=True).stdout)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_program(self):
        for path in (self.grid, self.vti):
            out = subprocess.run([os.path.join(BUILD, "tiny_reader"), path], check=True, capture_output=True,
                                 text=True).stdout.split()
            i = self.info
            self.assertEqual([int(v) for v in out[:3]], [i["nx"], i["ny"], i["nz"]])
            self.assertEqual((float(out[3]), float(out[4])), (i["valueMin"], i["valueMax"]))
            self.assertEqual(int(out[5]), i["nx"] * i["ny"] * i["nz"])
        p = subprocess.run([os.path.join(BUILD, "tiny_reader"), os.path.join(self.tmp.name, "surface.grd")],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 1)
        self.assertIn("导入图形", p.stderr)

    def test_python_module(self):
        sys.path.insert(0, BUILD)
        import numpy as np
        import voxlinkcheck
        header, values = voxlinkcheck.read(self.vti)
        self.assertEqual(values.shape, (self.info["nz"], self.info["ny"], self.info["nx"]))
        live = values[values > -1e10]
        self.assertEqual(int(np.count_nonzero(values <= -1e10)), self.info["blank"])
        self.assertEqual(float(live.min()), self.info["min"])
        self.assertEqual(float(live.max()), self.info["max"])
        with self.assertRaises(RuntimeError) as e:
            voxlinkcheck.read(self.vti, "pressure")
        self.assertIn("pressure", str(e.exception))


if __name__ == "__main__":
    unittest.main()
