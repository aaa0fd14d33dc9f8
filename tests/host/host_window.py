"""orvane-host's editor window on a private X server, driven with xdotool as a person drives it:
clicks, drags and typing at design points of the 880 x 562 page, screenshots of the window, and
readers for the state chunk that --save-state writes and for the preset files the editor saves.

Every wait is bounded and polls for what it waits for; the only fixed pause keeps two clicks on
one spot from counting as a double click.
"""
import argparse
import base64
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform",
                                "igraphics"))
from xvfb import Xvfb  # noqa: E402

DESIGN = (880, 562)
BAR_BACKGROUND = (17, 17, 17)
BAR_POINT = (600, 16)  # empty bar between "Delete" and the menu button
# Rectangles and points of the page, in design points.
PREVIOUS = (32.5, 16)
NAME_BOX = (42.7456, 5.76, 252.7456, 26.24)
NEXT = (263, 16)
SAVE = (318, 16)
SAVE_AS = (391, 16)
DELETE = (464, 16)
MENU_BUTTON = (847.3, 16)
PASSPHRASE = (710, 351)
SRT_LEVEL_KNOB = (438, 424)
BYPASS_DOT = (757, 62)
PILL_POINT = (733, 62)  # inside the update pill, right of its label
SETTINGS_MENU = (600, 30, 880, 360)  # where the settings menu opens, below the menu button
# Its items: six accents, a separator, four sizes, a separator, the update item with its
# separator, the version and trademark lines and the NDI vendor's page.
SETTINGS_ITEMS = "iiiiiisiiiisisiii"
SETTINGS_X = 800  # inside every item of the menu, which hangs from the bar's right end
# The in-window popup menu: items and separators stacked below the anchor's bottom edge.
MENU_ITEM_HEIGHT = 22
MENU_SEPARATOR_HEIGHT = 9
# A menu taller than the window hangs down to 4 points above the window's bottom edge, its items
# scrolling between an arrow row at its top and one at its bottom.
MENU_EDGE_MARGIN = 4
MENU_ARROW_HEIGHT = 18
# The message box's buttons (Yes/No box), centred on the design page.
YES_BUTTON = (488, 325)
NO_BUTTON = (574, 325)

DOUBLE_CLICK_SECONDS = 0.45  # the window takes two presses within 400 ms as a double click
WAIT_SECONDS = 20.0  # the longest any single wait may take on a loaded machine
STATE_TAG = 0x54435631
# The host and the bundle under test, from the command line (see main).
ARGS = None


def main():
    """Runs the calling script's tests: --host PATH and --bundle PATH name what they drive, the
    other arguments go to unittest. Without other arguments each test class runs in a process
    of its own, side by side (each has an X server of its own); the run fails when one does."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    ARGS, rest = parser.parse_known_args()
    main_module = sys.modules["__main__"]
    loader = unittest.TestLoader()
    classes = [name for name, value in vars(main_module).items()
               if isinstance(value, type) and issubclass(value, unittest.TestCase)
               and loader.getTestCaseNames(value)]
    if rest or len(classes) < 2:
        unittest.main(module="__main__", argv=[sys.argv[0], *rest])
        return
    script = os.path.abspath(main_module.__file__)
    runs = [subprocess.Popen([sys.executable, script, "--host", ARGS.host, "--bundle", ARGS.bundle,
                              name], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            for name in classes]
    failed = False
    for name, run in zip(classes, runs):
        printed, _ = run.communicate()
        print(f"---- {name}\n{printed.decode(errors='replace')}", flush=True)
        failed = failed or run.returncode != 0
    sys.exit(1 if failed else 0)


def until(what, expected=True, limit=WAIT_SECONDS, pause=0.05):
    """Polls `what` until it returns `expected` or `limit` seconds have passed; returns the last
    value it returned."""
    give_up = time.monotonic() + limit
    while True:
        got = what()
        if got == expected or time.monotonic() > give_up:
            return got
        time.sleep(pause)


def first(what, limit=WAIT_SECONDS, pause=0.05):
    """Polls `what` until it returns something other than None (returned) or `limit` seconds
    have passed (None)."""
    give_up = time.monotonic() + limit
    while True:
        got = what()
        if got is not None or time.monotonic() > give_up:
            return got
        time.sleep(pause)


def _parse_xwd(data):
    """Width, height and the RGB bytes of an xwd dump of a TrueColor window, 32 bits a pixel."""
    fields = struct.unpack_from(">25I", data, 0)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    assert bits_per_pixel == 32 and masks == (0xFF0000, 0xFF00, 0xFF), (bits_per_pixel, masks)
    at = header_size + colours * 12
    pixels = bytearray()
    for y in range(height):
        pixels += data[at + y * bytes_per_line:at + y * bytes_per_line + width * 4]
    assert len(pixels) == width * height * 4, (width, height, len(pixels))
    # Little-endian pixels hold blue, green, red, pad; big-endian ones pad, red, green, blue.
    red, green, blue = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    rgb = bytearray(width * height * 3)
    rgb[0::3] = pixels[red::4]
    rgb[1::3] = pixels[green::4]
    rgb[2::3] = pixels[blue::4]
    return width, height, bytes(rgb)


def menu_item_centre_y(anchor_bottom, kinds, index):
    """The centre height of item `index` of a popup menu opened below an anchor; `kinds` holds
    one letter per item, "i" for an item and "s" for a separator."""
    y = anchor_bottom
    for kind in kinds[:index]:
        y += MENU_SEPARATOR_HEIGHT if kind == "s" else MENU_ITEM_HEIGHT
    return y + (MENU_SEPARATOR_HEIGHT if kinds[index] == "s" else MENU_ITEM_HEIGHT) / 2


class Picture:
    """A screenshot's pixels, read once: from a PNG file, or from the window dump that xwd writes
    straight to a pipe (then `png` is None until `save` writes one)."""

    def __init__(self, png=None, xwd=None):
        self.png = png
        if xwd is not None:
            self.width, self.height, self.rgb = _parse_xwd(xwd)
            return
        out = subprocess.run(["identify", "-format", "%w %h", png], check=True,
                             capture_output=True, text=True).stdout
        self.width, self.height = (int(v) for v in out.split())
        self.rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True,
                                  capture_output=True).stdout

    def save(self, png):
        """Writes the picture as the PNG file `png` and returns that path."""
        if self.png is None:
            header = b"P6\n%d %d\n255\n" % (self.width, self.height)
            subprocess.run(["convert", "ppm:-", png], input=header + self.rgb, check=True,
                           timeout=WAIT_SECONDS)
            self.png = png
        elif self.png != png:
            shutil.copy(self.png, png)
        return png

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def region(self, left, top, right, bottom):
        """The pixels of [left, top, right, bottom), row by row."""
        return b"".join(self.rgb[(y * self.width + left) * 3:(y * self.width + right) * 3]
                        for y in range(top, bottom))


class HostWindow:
    """One orvane-host process with its editor open in a window on the X server `x`."""

    def __init__(self, x, args=(), env=None, scale=1.0):
        self.env = dict(x.env, **(env or {}))
        self.scale = scale
        self.dir = tempfile.mkdtemp()
        self.shots = 0
        self.last_click = (None, 0.0)
        self.pointer = None
        self.log = open(os.path.join(self.dir, "host.log"), "w+")
        self.process = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, "--editor", *args],
                                        env=self.env, stdout=self.log, stderr=self.log)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--name", "^Orvane$"],
                                   env=self.env, capture_output=True, text=True,
                                   timeout=WAIT_SECONDS, check=True)
            self.wid = found.stdout.split()[0]
            self.xdo("mousemove", "--window", self.wid, "0", "0")
            self.pointer = (0, 0)
            drawn = until(self.first_frame, BAR_BACKGROUND)
            assert drawn == BAR_BACKGROUND, f"the page was not drawn: {drawn}"
        except BaseException:
            self.kill()
            raise

    def first_frame(self):
        """The bar's colour once the window shows the page; None while it cannot be looked at
        yet (the window is named before it is mapped)."""
        try:
            return self.pixel(BAR_POINT)
        except subprocess.CalledProcessError:
            return None

    # ---- driving

    def at(self, point):
        return round(point[0] * self.scale), round(point[1] * self.scale)

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=WAIT_SECONDS)

    def move(self, point):
        # xdotool's --sync waits for the pointer to move, so a move to where it is is skipped.
        if self.at(point) == self.pointer:
            return
        self.pointer = self.at(point)
        self.xdo("mousemove", "--window", self.wid, "--sync", *(str(v) for v in self.pointer))

    def click(self, point):
        spot, when = self.last_click
        if spot == self.at(point):
            time.sleep(max(0.0, when + DOUBLE_CLICK_SECONDS - time.monotonic()))
        self.move(point)
        self.xdo("click", "1")
        self.last_click = (self.at(point), time.monotonic())

    def drag(self, start, dx, dy, steps=4):
        """Presses at `start`, moves by (dx, dy) design points in a few steps and lets go."""
        self.move(start)
        self.xdo("mousedown", "1")
        for i in range(1, steps + 1):
            self.move((start[0] + dx * i / steps, start[1] + dy * i / steps))
        self.xdo("mouseup", "1")
        self.last_click = (None, 0.0)

    def type(self, text, enter=True):
        # Letters outside the keyboard's map are typed through a key that xdotool maps for the
        # moment, which a busy window may read after the map is back: keep to ASCII.
        self.xdo("type", "--delay", "15", text)
        if enter:
            self.xdo("key", "Return")

    def choose(self, anchor, kinds, index, x=None):
        """Clicks item `index` of the popup menu that a click on `anchor` (a point on the
        rectangle whose bottom edge the menu hangs from, given as (x, y, bottom)) opens."""
        self.click(anchor[:2])
        y = menu_item_centre_y(anchor[2], kinds, index)
        self.click((anchor[0] if x is None else x, y))

    def choose_setting(self, index):
        """Opens the settings menu with the preset bar's menu button and clicks item `index`."""
        self.choose((*MENU_BUTTON, NAME_BOX[3]), SETTINGS_ITEMS, index, x=SETTINGS_X)

    # ---- looking

    def shot(self, keep_as=None):
        """A screenshot of the window, kept as `keep_as` (see keep). xwd dumps it through a
        pipe, many times faster than an image converter starts; a file is written only when the
        picture is kept."""
        self.shots += 1
        dump = subprocess.run(["xwd", "-id", self.wid, "-silent"], env=self.env, check=True,
                              capture_output=True, timeout=WAIT_SECONDS).stdout
        return self.keep(Picture(xwd=dump), keep_as)

    def keep(self, picture, name):
        """With ORVANE_E2E_SHOTS set to a folder, a copy of the picture named `name` and the
        window's scale is kept there for a person to look at."""
        folder = os.environ.get("ORVANE_E2E_SHOTS")
        if folder and name and picture:
            os.makedirs(folder, exist_ok=True)
            picture.save(os.path.join(folder, f"{name}-{self.scale:g}x.png"))
        return picture

    def changed(self, rect, before, keep_as=None):
        """The first screenshot whose region `rect` differs from `before`; None when none does
        within the wait."""
        def look():
            picture = self.shot()
            return picture if self.region(rect, picture) != before else None

        return self.keep(first(look), keep_as)

    def pixel(self, point, picture=None):
        picture = picture or self.shot()
        return picture.pixel(*self.at(point))

    def region(self, rect, picture=None):
        picture = picture or self.shot()
        left, top = self.at(rect[:2])
        right, bottom = self.at(rect[2:])
        return picture.region(left, top, right, bottom)

    def geometry(self):
        out = self.xdo_output("getwindowgeometry", self.wid)
        size = out.split("Geometry:")[1].split()[0]
        return tuple(int(v) for v in size.split("x"))

    def xdo_output(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True,
                              text=True, timeout=WAIT_SECONDS).stdout

    # ---- ending

    def close(self):
        """Ends the host as an interrupt does (it closes the instance and writes --save-state);
        returns its exit status and what it printed."""
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=WAIT_SECONDS)
            self.log.seek(0)
            printed = self.log.read()
        finally:
            self.kill()
        return self.process.returncode, printed

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class EditorRuns(unittest.TestCase):
    """Tests that run orvane-host's editor at SIZE on a private X server (one per class), each
    test with a folder of its own for the user's data (presets in `self.presets`) and an update
    feed on loopback that answers nothing. `open` starts a host run from a state, `close` ends it
    and reads back the state it saved."""

    SIZE = DESIGN

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__(None, None, None)

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.presets = os.path.join(self.dir, "data", "Orvane", "Presets")
        self.env = {"XDG_DATA_HOME": os.path.join(self.dir, "data"),
                    "TELMARRO_DATA_DIR": os.path.join(self.dir, "telmarro"),
                    "TELMARRO_UPDATES_URL": "http://127.0.0.1:9/updates.json"}
        self.runs = 0

    def open(self, state):
        """A host run that starts from `state` (bytes) and saves its state when it ends."""
        self.runs += 1
        start = os.path.join(self.dir, f"start{self.runs}.bin")
        with open(start, "wb") as f:
            f.write(state)
        self.saved = os.path.join(self.dir, f"saved{self.runs}.bin")
        w = HostWindow(self.x, ["--state", start, "--save-state", self.saved], self.env,
                       scale=self.SIZE[0] / DESIGN[0])
        self.assertEqual(w.geometry(), self.SIZE)
        self.addCleanup(w.kill)
        return w

    def close(self, w):
        code, log = w.close()
        self.assertEqual(code, 0, log)
        return parse_state(read_bytes(self.saved))


class StandInBrowser:
    """An `xdg-open` to put first on the host's PATH: it opens nothing and records each address
    it is asked to open, one a line."""

    SCRIPT = """#!/bin/sh
for argument in "$@"; do printf '%s\\n' "$argument" >> "$ORVANE_OPENED"; done
"""

    def __init__(self, folder):
        bin_dir = os.path.join(folder, "bin")
        os.makedirs(bin_dir)
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(self.SCRIPT)
        os.chmod(opener, stat.S_IRWXU)
        self.record = os.path.join(folder, "opened.txt")
        self.env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "ORVANE_OPENED": self.record}

    def pages(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()


# ---- the state chunk and preset files


def _text(data, at):
    (n,) = struct.unpack_from("<i", data, at)
    n = max(n, 0)
    return data[at + 4:at + 4 + n].decode("utf-8"), at + 4 + n


def parse_state(data):
    """The fields of a state chunk as the plug-in writes it."""
    tag, version, accent, width, height = struct.unpack_from("<iiiii", data, 0)
    assert tag == STATE_TAG, hex(tag)
    name, at = _text(data, 20)
    modified, count = struct.unpack_from("<ii", data, at)
    at += 8
    values = list(struct.unpack_from("<%dd" % count, data, at))
    at += 8 * count + 4  # the values, then the host's bypass
    host, at = _text(data, at)
    stream_id, at = _text(data, at)
    passphrase, at = _text(data, at)
    return {"version": version, "accent": accent, "size": (width, height), "name": name,
            "modified": modified, "values": values, "host": host, "stream_id": stream_id,
            "passphrase": passphrase}


def state_chunk(values, name="", passphrase="", accent=5, size=DESIGN, modified=0):
    """A state chunk as the plug-in writes it."""

    def text(t):
        b = t.encode("utf-8")
        return struct.pack("<i", len(b)) + b

    body = struct.pack("<iiiii", STATE_TAG, 2, accent, *size) + text(name)
    body += struct.pack("<ii", modified, len(values)) + struct.pack("<%dd" % len(values), *values)
    return body + struct.pack("<i", 0) + text("") + text("") + text(passphrase) + struct.pack(
        "<i", 0)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_preset(path):
    """The three lines of a preset file: the header, the name and the decoded state chunk."""
    lines = read_bytes(path).split(b"\n")
    assert len(lines) == 4 and lines[3] == b"", lines
    assert lines[1].startswith(b"name=") and lines[2].startswith(b"state="), lines
    return (lines[0].decode(), lines[1][5:].decode(),
            parse_state(base64.b64decode(lines[2][6:], validate=True)))


def write_preset(path, name, state):
    with open(path, "wb") as f:
        f.write(b"Orvane preset 1\nname=" + name.encode() + b"\nstate=" +
                base64.b64encode(state) + b"\n")
