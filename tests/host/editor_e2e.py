#!/usr/bin/env python3
"""The host's editor: --snapshot renders the page offscreen at the size the state brings, and
--editor shows it in a window on a private X server while the audio runs.

    editor_e2e.py --host PATH --bundle PATH
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform",
                                "igraphics"))
from xvfb import Xvfb, png_pixel, png_size  # noqa: E402

ARGS = None
PAGE = (10, 10, 10)
CARD = (20, 20, 20)
# Design points: the page between the card and the footer, and an empty spot of the NDI column.
PAGE_POINT = (440, 516)
CARD_POINT = (200, 360)
DEFAULTS = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]  # NDI off: nothing is sent


def state_chunk(width, height, values=DEFAULTS):
    """A state chunk as the plug-in writes it: tag, version 2, accent, editor size, empty preset
    name, mark, twelve values, host bypass, three empty SRT texts, host bypass."""
    body = struct.pack("<iiiiiiii", 0x54435631, 2, 1, width, height, 0, 0, len(values))
    body += struct.pack("<%dd" % len(values), *values)
    return body + struct.pack("<iiiii", 0, 0, 0, 0, 0)


def scaled(point, scale):
    return int(point[0] * scale), int(point[1] * scale)


class Editor(unittest.TestCase):
    def assertNear(self, pixel, colour):
        """Equal within rounding: a shade over the card may leave it a level darker."""
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(pixel, colour)), (pixel, colour))

    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def host(self, *args, env=None, timeout=30):
        return subprocess.run([ARGS.host, "--bundle", ARGS.bundle, *args], env=env,
                              capture_output=True, text=True, timeout=timeout)

    def test_snapshot_at_the_design_size_and_at_a_restored_size(self):
        """The picture is the window's size: at 0.75, 1.25 and 2 and at odd sizes too, where the
        page's scaled size falls between two pixels (660 x 422 is drawn at 0.7509)."""
        restored = [(660, 421), (660, 422), (1100, 702), (1320, 843), (1760, 1124), (881, 562),
                    (1001, 639)]
        for size, state in ([((880, 562), None), ((880, 562), state_chunk(1000, 1000))] +
                            [(size, state_chunk(*size)) for size in restored]):
            png = os.path.join(self.dir, "page.png")
            args = ["--snapshot", png]
            if state:
                path = os.path.join(self.dir, "state.bin")
                with open(path, "wb") as f:
                    f.write(state)
                args += ["--state", path]
            run = self.host(*args)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(png_size(png), size, state and "restored at %d x %d" % size)
            scale = size[0] / 880
            self.assertEqual(png_pixel(png, *scaled(PAGE_POINT, scale)), PAGE)
            self.assertNear(png_pixel(png, *scaled(CARD_POINT, scale)), CARD)

    def test_bad_uses_are_refused(self):
        run = self.host("--snapshot", "/nonexistent-folder/page.png")
        self.assertEqual(run.returncode, 1)
        self.assertIn("cannot write", run.stderr)
        run = self.host("--snapshot", os.path.join(self.dir, "x.png"), "--editor")
        self.assertEqual(run.returncode, 2)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        run = self.host("--editor", "--duration", "1", env=env)
        self.assertEqual(run.returncode, 3)
        self.assertIn("no X display", run.stderr)

    def test_editor_window_shows_the_page_while_the_audio_runs(self):
        with Xvfb() as x:
            out = os.path.join(self.dir, "out.wav")
            host = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, "--editor",
                                     "--duration", "3", "--output", out], env=x.env,
                                    stderr=subprocess.PIPE, text=True)
            try:
                wid = subprocess.run(["xdotool", "search", "--sync", "--name", "^Orvane$"],
                                     env=x.env, capture_output=True, text=True, timeout=10,
                                     check=True).stdout.split()[0]
                time.sleep(0.3)
                shot = os.path.join(self.dir, "window.png")
                subprocess.run(["import", "-window", wid, shot], env=x.env, check=True)
                self.assertEqual(png_size(shot), (880, 562))
                self.assertEqual(png_pixel(shot, *PAGE_POINT), PAGE)
                self.assertNear(png_pixel(shot, *CARD_POINT), CARD)
                _, err = host.communicate(timeout=20)
            finally:
                host.kill()
                host.wait()
            self.assertEqual(host.returncode, 0, err)
            self.assertGreater(os.path.getsize(out), 48000 * 2 * 4 * 2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
