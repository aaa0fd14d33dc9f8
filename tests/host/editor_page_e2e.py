#!/usr/bin/env python3
"""The editor page in the host's window on a private X server, used as a person would with
xdotool: the mode and codec segments rebuild the page, the SRT pill starts the listener that an
ffmpeg receiver on 127.0.0.1 hears, the status line follows the receiver, a port typed into the
PORT field moves the listener, and the passphrase shows only while "Show" is held. What the
window shows is compared with pages the host renders offscreen (--snapshot) in the same state.

    editor_page_e2e.py --host PATH --bundle PATH
"""
import argparse
import math
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform",
                                "igraphics"))
from xvfb import Xvfb  # noqa: E402
from host_window import Picture as WindowPicture  # noqa: E402

ARGS = None
WIDTH, HEIGHT = 880, 562
TIMEOUT = 20  # seconds for anything the page or a peer should do at once on a loaded machine
# Design points (the window is at scale 1).
LISTENER_SEGMENT = (513, 243)
PCM_SEGMENT = (735, 243)
SRT_PILL = (804, 120)
PORT_FIELD = (666, 299)
PASSPHRASE_FIELD = (710, 351)
SHOW_BUTTON = (827, 351)
SRT_STATUS_TEXT = (410, 144, 852, 164)  # the line right of its blinking dot
SRT_STATUS_DOT = (396, 148, 408, 160)
SRT_SETTINGS = (396, 205, 852, 370)  # mode, codec, host or note, port, latency, id, passphrase
PASSPHRASE_BOX = (624, 338, 796, 364)
PASSPHRASE_TEXT = (626, 340, 794, 362)  # inside the outline, which lights under the pointer
SHOW_BOX = (804, 341, 850, 361)
# What moves on its own: the status dots blink, the meters follow the tone, and the dropout
# lines count what a loaded machine's late audio callbacks cost.
DROPOUT_LINES = [(28, 176, 366, 196), (396, 176, 852, 196)]
MOVING = [(28, 144, 42, 164), SRT_STATUS_DOT, (300, 376, 372, 502), (786, 376, 858, 502)] + \
    DROPOUT_LINES
ACCENT = (21, 232, 121)
CHANNEL_TOLERANCE = 40
PASSPHRASE = "correct horse battery"


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Picture(WindowPicture):
    """A screenshot of the page, with the comparisons this test makes."""

    def __init__(self, path):
        super().__init__(path)
        assert (self.width, self.height) == (WIDTH, HEIGHT), (path, self.width, self.height)

    def differing(self, other, box, skip=()):
        """Pixels of box that differ by more than the tolerance, outside the boxes in skip."""
        left, top, right, bottom = box
        points = []
        for y in range(top, bottom):
            for x in range(left, right):
                if any(l <= x < r and t <= y < b for l, t, r, b in skip):
                    continue
                a, b = self.pixel(x, y), other.pixel(x, y)
                if max(abs(p - q) for p, q in zip(a, b)) > CHANNEL_TOLERANCE:
                    points.append((x, y))
        return points

    def matches(self, other, box, skip=()):
        left, top, right, bottom = box
        return len(self.differing(other, box, skip)) <= (right - left) * (bottom - top) // 200


def inside(point, box):
    return box[0] <= point[0] < box[2] and box[1] <= point[1] < box[3]


class EditorPage(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.env = dict(os.environ, XDG_DATA_HOME=self.dir, NDI_RUNTIME_MACHINE="STUDIO",
                        TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        self.shots = 0

    def tearDown(self):
        self.tmp.cleanup()

    def snapshot(self, name, *params):
        """The page as the host renders it offscreen with these parameters."""
        png = os.path.join(self.dir, name + ".png")
        argv = [ARGS.host, "--bundle", ARGS.bundle, "--snapshot", png]
        for p in params:
            argv += ["--param", p]
        run = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return Picture(png)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.x.env, check=True, timeout=TIMEOUT)

    def click(self, point):
        self.xdotool("mousemove", "--window", self.wid, str(point[0]), str(point[1]), "click",
                     "1")

    def type_into(self, point, text):
        """Click the field, select all it holds, type and press Return."""
        self.click(point)
        self.xdotool("windowfocus", "--sync", self.wid)
        self.xdotool("key", "ctrl+a")
        self.xdotool("type", "--delay", "20", text)
        self.xdotool("key", "Return")

    def shot(self):
        self.shots += 1
        png = os.path.join(self.dir, "window-%d.png" % self.shots)
        subprocess.run(["import", "-window", self.wid, png], env=self.x.env, check=True,
                       timeout=TIMEOUT)
        return Picture(png)

    def wait_for(self, what, done):
        """Screenshots until done(picture) holds; the last one."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            picture = self.shot()
            if done(picture):
                return picture
            if time.monotonic() > deadline:
                self.fail("the window never showed " + what + " (last: " + picture_path(self) + ")")
            time.sleep(0.1)

    def wait_settled(self, what, done, region):
        """Screenshots until done(picture) holds for two in a row that agree within `region`: a
        loaded machine may take a shot while the window is still drawing what was typed."""
        previous = []

        def settled(picture):
            agrees = bool(previous) and picture.matches(previous[-1], region)
            previous.append(picture)
            return done(picture) and agrees

        return self.wait_for(what, settled)

    def receive(self, port, seconds):
        """ffmpeg calls the listener and decodes `seconds` of it as 16-bit stereo samples."""
        raw = os.path.join(self.dir, "received.raw")
        url = "srt://127.0.0.1:%d?mode=caller" % port
        run = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768",
                              "-i", url, "-t", str(seconds), "-f", "s16le", "-ac", "2", raw],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(raw, "rb") as f:
            data = f.read()
        return struct.unpack("<%dh" % (len(data) // 2), data)

    def assertHearsTheTone(self, samples):
        self.assertGreater(len(samples), 48000 * 2)  # at least a second of stereo
        rms = math.sqrt(sum(s * s for s in samples[-48000:]) / 48000) / 32768
        self.assertAlmostEqual(rms, 10 ** (-18 / 20) / math.sqrt(2), delta=0.02)

    def test_the_page_in_the_window_drives_the_senders(self):
        port = free_udp_port()
        moved = free_udp_port()
        while moved == port:
            moved = free_udp_port()
        listener = ["SRT mode=Listener", "SRT codec=PCM"]
        variant = self.snapshot("variant", *listener, "SRT port=%d" % port)
        waiting = self.snapshot("waiting", "SRT=on", *listener, "SRT port=%d" % port)
        waiting_moved = self.snapshot("moved", "SRT=on", *listener, "SRT port=%d" % moved)
        state = os.path.join(self.dir, "state.bin")

        with Xvfb() as x:
            self.x = x
            host = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, "--editor", "--input",
                                     "tone", "--duration", "600", "--param",
                                     "SRT port=%d" % port, "--save-state", state],
                                    env=dict(self.env, DISPLAY=x.display),
                                    stderr=subprocess.PIPE, text=True)
            try:
                self.wid = subprocess.run(["xdotool", "search", "--sync", "--name", "^Orvane$"],
                                          env=x.env, capture_output=True, text=True,
                                          timeout=TIMEOUT, check=True).stdout.split()[0]
                self.check_page(port, moved, variant, waiting, waiting_moved)
                host.send_signal(signal.SIGTERM)
                _, err = host.communicate(timeout=TIMEOUT)
            finally:
                if host.poll() is None:
                    host.kill()
                    host.wait()
            self.assertEqual(host.returncode, 0, err)

        with open(state, "rb") as f:
            chunk = f.read()
        header = struct.unpack_from("<8i", chunk)
        self.assertEqual(header[5], 0)  # no preset name
        values = struct.unpack_from("<%dd" % header[7], chunk, 32)
        self.assertEqual(values[4:7], (1.0, 1.0, 1.0))  # SRT on, Listener, PCM
        self.assertEqual(values[8], moved)

    def check_page(self, port, moved, variant, waiting, waiting_moved):
        # The segments: each click rebuilds the page into the listener and then the PCM variant.
        self.click(LISTENER_SEGMENT)
        self.click(PCM_SEGMENT)
        self.wait_for("the listener and PCM variant",
                      lambda p: p.matches(variant, SRT_SETTINGS))

        # The pill starts the listener; a receiver hears the tone while the line names it.
        self.click(SRT_PILL)
        self.wait_for("\"Waiting for a receiver\"",
                      lambda p: p.matches(waiting, SRT_STATUS_TEXT))
        receiver = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768", "-i",
             "srt://127.0.0.1:%d?mode=caller" % port, "-t", "4", "-f", "s16le", "-ac", "2",
             os.path.join(self.dir, "first.raw")], stderr=subprocess.PIPE, text=True)
        try:
            sending = self.wait_for(
                "\"Sending to 127.0.0.1:...\"",
                lambda p: not p.matches(waiting, SRT_STATUS_TEXT) and
                all(abs(a - b) <= CHANNEL_TOLERANCE for a, b in zip(p.pixel(401, 154), ACCENT)))
            self.assertFalse(sending.matches(waiting, SRT_STATUS_TEXT))
            _, err = receiver.communicate(timeout=60)
        finally:
            if receiver.poll() is None:
                receiver.kill()
                receiver.wait()
        self.assertEqual(receiver.returncode, 0, err)
        with open(os.path.join(self.dir, "first.raw"), "rb") as f:
            data = f.read()
        self.assertHearsTheTone(struct.unpack("<%dh" % (len(data) // 2), data))
        self.wait_for("\"Waiting for a receiver\" once the receiver left",
                      lambda p: p.matches(waiting, SRT_STATUS_TEXT))

        # A port typed into the field moves the listener.
        self.type_into(PORT_FIELD, str(moved))
        self.wait_for("\"on port %d\"" % moved,
                      lambda p: p.matches(waiting_moved, SRT_STATUS_TEXT))
        self.assertHearsTheTone(self.receive(moved, 2))

        # The passphrase shows while "Show" is held, and only in its field.
        self.type_into(PASSPHRASE_FIELD, PASSPHRASE)
        masked = self.wait_settled("the passphrase as bullets",
                                   lambda p: not p.matches(waiting_moved, PASSPHRASE_TEXT),
                                   PASSPHRASE_TEXT)
        self.xdotool("mousemove", "--window", self.wid, str(SHOW_BUTTON[0]), str(SHOW_BUTTON[1]),
                     "mousedown", "1")
        held = self.wait_for("the passphrase while held",
                             lambda p: not p.matches(masked, PASSPHRASE_TEXT))
        self.xdotool("mouseup", "1")
        released = self.wait_for("the bullets again", lambda p: p.matches(masked, PASSPHRASE_TEXT))
        whole = (0, 0, WIDTH, HEIGHT)
        outside = held.differing(released, whole, MOVING + [PASSPHRASE_BOX, SHOW_BOX])
        self.assertEqual(outside, [], "held and released differ outside the field")
        self.assertFalse(held.matches(released, PASSPHRASE_TEXT))


def picture_path(test):
    return os.path.join(test.dir, "window-%d.png" % test.shots)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
