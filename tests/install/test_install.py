"""The install target, as a user installs into a prefix: the programs, the
desktop entry (desktop-file-validate passes, it opens the file handed over),
the file types (the MIME database knows "DSGD" grids by their magic whatever
their name, leaves Surfer grids alone, and knows scene files, colour files and
VTK image data by name), the icons and the manual."""
import configparser
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["VOX_BUILD_DIR"]
CMAKE = os.environ.get("CMAKE", "cmake")


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        # DESTDIR unset: the install refreshes the prefix's MIME database itself.
        env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
        p = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True,
                           env=env)
        if p.returncode != 0:
            raise AssertionError(p.stdout + p.stderr)
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_programs_icons_and_manual(self):
        for rel in ["bin/voxmira", "bin/voxmira-cli"]:
            self.assertTrue(os.access(os.path.join(self.prefix, rel), os.X_OK), rel)
        for size in [16, 22, 24, 32, 48, 64, 128, 256]:
            icon = os.path.join(self.share, "icons/hicolor/%dx%d/apps/voxmira.png" % (size, size))
            with open(icon, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(int.from_bytes(head[16:20], "big"), size)
        self.assertTrue(os.path.isfile(os.path.join(self.share, "icons/hicolor/scalable/apps/voxmira.svg")))
        manual = os.path.join(self.share, "voxmira/manual/index.html")
        with open(manual, encoding="utf-8") as f:
            self.assertIn("voxmira-cli", f.read())
        self.assertTrue(os.path.isfile(os.path.join(self.share, "voxmira/manual/manual.css")))

    def test_python_module_in_the_prefix_site_packages(self):
        site = os.path.join(self.prefix, "lib", "python3.11", "site-packages")
        if not os.path.isdir(os.path.join(BUILD, "python", "voxmira")):
            self.skipTest("built without the Python module")
        # Debian's interpreter, only the installed package on its path.
        env = dict(os.environ, PYTHONPATH=site)
        p = subprocess.run(["/usr/bin/python3", "-c",
                            "import voxmira, voxmira.distributed; print(voxmira.__file__)"],
                           capture_output=True, text=True, env=env, cwd=self.tmp.name)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertTrue(p.stdout.strip().startswith(site), p.stdout)

    def test_desktop_entry(self):
        entry = os.path.join(self.share, "applications/voxmira.desktop")
        p = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertEqual(p.stdout.strip(), "")
        c = configparser.RawConfigParser()
        c.optionxform = str
        c.read(entry, encoding="utf-8")
        d = c["Desktop Entry"]
        self.assertEqual(d["Exec"], "voxmira %f")
        self.assertEqual(d["Icon"], "voxmira")
        self.assertEqual(d["Name"], "Voxmira")
        self.assertIn("三维", d["Name[zh_CN]"])
        types = set(d["MimeType"].strip(";").split(";"))
        self.assertEqual(types, {"application/x-voxmira-scene", "application/x-voxmira-grid",
                                 "application/x-vtk-image-data", "application/x-segy", "application/x-netcdf",
                                 "application/x-gocad-voxet"})

    def content_type(self, path):
        env = dict(os.environ, XDG_DATA_DIRS=self.share + ":/usr/share",
                   XDG_DATA_HOME=os.path.join(self.tmp.name, "nothing"))
        p = subprocess.run(["gio", "info", "-a", "standard::content-type", path], capture_output=True, text=True,
                           env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        for line in p.stdout.splitlines():
            if "standard::content-type:" in line:
                return line.split(":", 3)[-1].strip()
        self.fail(p.stdout)

    def test_mime_database(self):
        self.assertTrue(os.path.isfile(os.path.join(self.share, "mime/mime.cache")),
                        "the install did not refresh the MIME database")
        d = self.tmp.name
        files = {
            "volume.grd": b"DSGD" + bytes(80),
            "renamed.dat": b"DSGD" + bytes(80),
            "surfer6.grd": b"DSBB" + bytes(60),
            "surfer7.grd": b"DSRB" + bytes(60),
            "scene.g3d": bytes([8, 5, 0, 0]) + bytes(40),
            "SCENE.G3D": bytes([8, 5, 0, 0]) + bytes(40),
            "rainbow.clr": b"ColorMap 1 1\n0 255 0 0\n100 0 0 255\n",
            "levels.lvl": b"LVL2\n'Level Flags LColor\n",
            "image.vti": b'<?xml version="1.0"?>\n<VTKFile type="ImageData" version="1.0">\n</VTKFile>\n',
            "cube.sgy": bytes([0xC3, 0x40, 0xF1]) + bytes(3700),
            "model.vo": b"GOCAD Voxet 1\nHEADER {\n}\nEND\n",
        }
        want = {
            "volume.grd": "application/x-voxmira-grid",
            "renamed.dat": "application/x-voxmira-grid",
            "scene.g3d": "application/x-voxmira-scene",
            "SCENE.G3D": "application/x-voxmira-scene",
            "rainbow.clr": "application/x-voxmira-color-spectrum",
            "levels.lvl": "application/x-voxmira-color-levels",
            "image.vti": "application/x-vtk-image-data",
            "cube.sgy": "application/x-segy",
            "model.vo": "application/x-gocad-voxet",
        }
        for name, data in files.items():
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            with self.subTest(name):
                got = self.content_type(path)
                if name.startswith("surfer"):
                    self.assertNotEqual(got, "application/x-voxmira-grid")
                else:
                    self.assertEqual(got, want[name])


if __name__ == "__main__":
    if not shutil.which("gio") or not shutil.which("desktop-file-validate"):
        raise SystemExit("gio and desktop-file-validate are needed (scripts/setup installs them)")
    unittest.main()
