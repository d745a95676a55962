"""The program's command line: its own options answer without a display and
exit; an unknown option is refused; without any OpenGL it says so instead of
crashing."""
import os
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("VOXMIRA", "voxmira")
VERSION = os.environ.get("VOX_VERSION", "")


def run(*args, **env):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    environment.update(env)
    p = subprocess.run([PROGRAM, *args], capture_output=True, text=True, env=environment, timeout=60)
    return p.returncode, p.stdout, p.stderr


class ProgramOptions(unittest.TestCase):
    def test_help_and_version_without_a_display(self):
        for option in ("--help", "-h"):
            code, out, err = run(option, "ignored.grd")
            self.assertEqual(code, 0, err)
            self.assertTrue(out.startswith("Usage: voxmira [FILE]"), out)
            self.assertIn("voxmira-cli", out)
            self.assertNotIn("打开文件出错", out + err)
        for option in ("--version", "-v"):
            code, out, err = run(option)
            self.assertEqual((code, out), (0, "Voxmira %s\n" % VERSION), err)

    def test_unknown_options_are_refused(self):
        for option in ("--bogus", "-q", "--helpme"):
            code, out, err = run(option)
            self.assertEqual(code, 2, option)
            self.assertEqual(out, "")
            self.assertIn("unknown option '%s'" % option, err)

    def test_without_opengl_it_says_so(self):
        with tempfile.TemporaryDirectory() as home:
            for platform in ("offscreen", "minimal"):
                # Qt's own option is taken as such, not as an unknown one.
                for args, env in ((["-platform", platform], {}), ([], {"QT_QPA_PLATFORM": platform})):
                    code, out, err = run(*args, os.path.join(home, "none.grd"), HOME=home, XDG_CONFIG_HOME=home, **env)
                    self.assertEqual(code, 1, (platform, args, err))  # not killed by a signal
                    self.assertIn("no OpenGL is available", err)
                    self.assertIn("voxmira-cli", err)


if __name__ == "__main__":
    unittest.main()
