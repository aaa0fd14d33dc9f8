#!/usr/bin/env python3
"""The settings menu in Orvane's editor window under Xvfb, driven with xdotool: a size resizes the
window, an accent rebuilds the page in the new colour, and the update item writes the off switch
and takes the update pill away.

    settings_window_e2e.py DEMO
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "platform", "igraphics"))
from xvfb import Lines, Xvfb, png_pixel, png_size  # noqa: E402

DEMO = sys.argv[1]
PAGE = (10, 10, 10)
GREEN = (21, 232, 121)
RED = (233, 21, 90)
PILL = (252, 120, 92)
BUTTON = (836, 16)  # the menu button's centre, in design points
PILL_POINT = (733, 62)  # inside the update pill, right of its label
WINDOW_15 = 9
WINDOW_075 = 7
RED_ITEM = 1
UPDATE_ITEM = 12


def write_record(folder):
    """An update record as a check leaves it after the feed offered 0.5.0 just now."""
    feed = json.dumps({"orvane": {"version": "0.5.0", "page": "/orvane"}})
    record = '{"version":1,"checked_at":%d,"feed":%s}\n' % (int(time.time()), json.dumps(feed))
    with open(os.path.join(folder, "updates.json"), "w") as f:
        f.write(record)


class Window:
    def __init__(self, x, data):
        env = dict(x.env, TELMARRO_DATA_DIR=data,
                   TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        self.env = env
        self.app = subprocess.Popen([DEMO, "60"], env=env, stdout=subprocess.PIPE, text=True)
        self.lines = Lines(self.app.stdout)
        first = self.lines.readline().split()
        assert first and first[0] == "ready", first
        self.wid = first[1]
        self.scale = 1.0
        self.shots = tempfile.mkdtemp()
        time.sleep(0.5)

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)
        time.sleep(0.15)

    def click(self, x, y):
        self.xdo("mousemove", "--window", self.wid, str(x), str(y), "click", "1")

    def choose(self, index):
        """Opens the menu with the button and clicks item `index`."""
        self.click(round(BUTTON[0] * self.scale), round(BUTTON[1] * self.scale))
        items = {}
        while True:
            line = self.lines.readline().split()
            assert line, "the demo ended"
            if line[0] == "shown":
                break
            items[int(line[1])] = (int(line[2]), int(line[3]))
        self.click(*items[index])

    def shot(self):
        path = os.path.join(self.shots, "window.png")
        subprocess.run(["import", "-window", self.wid, path], env=self.env, check=True)
        return path

    def pixel(self, point):
        return png_pixel(self.shot(), round(point[0] * self.scale), round(point[1] * self.scale))

    def until(self, what, expected, limit=30.0):
        give_up = time.monotonic() + limit
        while True:
            got = what()
            if got == expected or time.monotonic() > give_up:
                return got
            time.sleep(0.1)

    def close(self):
        self.app.kill()
        self.app.wait()


def main():
    data = tempfile.mkdtemp()
    write_record(data)
    with Xvfb() as x:
        w = Window(x, data)
        try:
            assert png_size(w.shot()) == (880, 562)
            assert w.pixel(BUTTON) == GREEN, w.pixel(BUTTON)  # "DAW color"
            assert w.pixel(PILL_POINT) == PILL, w.pixel(PILL_POINT)

            w.choose(WINDOW_15)
            size = w.until(lambda: png_size(w.shot()), (1320, 843))
            assert size == (1320, 843), size
            w.scale = 1.5
            assert w.until(lambda: w.pixel(PILL_POINT), PILL) == PILL

            w.choose(RED_ITEM)
            got = w.until(lambda: w.pixel(BUTTON), RED)
            assert got == RED, got
            assert w.pixel(PILL_POINT) == PILL  # the rebuilt page shows the pill again

            w.choose(UPDATE_ITEM)
            off = os.path.join(data, "updates-off")
            assert w.until(lambda: os.path.exists(off), True), "no off switch"
            got = w.until(lambda: w.pixel(PILL_POINT), PAGE)
            assert got == PAGE, got

            w.choose(WINDOW_075)
            size = w.until(lambda: png_size(w.shot()), (660, 421))
            assert size == (660, 421), size
        finally:
            w.close()
    print("settings window test passed")


main()
