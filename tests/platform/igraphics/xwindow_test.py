#!/usr/bin/env python3
"""Drives the window demo under Xvfb with xdotool: a click, a double click and a drag reach their
controls, a press whose window goes away ends, typing, copying and pasting reach the text entry,
and a screenshot shows the page."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import Lines, Xvfb, png_pixel, png_size  # noqa: E402

demo = sys.argv[1]


def main():
    with Xvfb() as x:
        drive(x)
        scaled(x)


def scaled(x):
    """At draw scale 1.5 the window is 450 x 300 pixels; events arrive in design points."""
    app = subprocess.Popen([demo, "10", "1.5"], env=x.env, stdout=subprocess.PIPE, text=True)
    try:
        lines = Lines(app.stdout)
        wid = lines.readline().split()[1]
        time.sleep(0.5)
        for args in (["mousemove", "--window", wid, "300", "225", "mousedown", "1"],
                     ["mousemove", "--window", wid, "360", "165", "mouseup", "1"]):
            subprocess.run(["xdotool", *args], env=x.env, check=True)
            time.sleep(0.15)
        line = lines.readline().strip()
        assert line == "drag 40 -40", line
    finally:
        app.kill()
        app.wait()


def drive(x):
    env = x.env
    app = None
    try:
        app = subprocess.Popen([demo, "20"], env=env, stdout=subprocess.PIPE, text=True)
        lines = Lines(app.stdout)
        first = lines.readline().split()
        assert first and first[0] == "ready", first
        wid = first[1]

        def xdo(*args):
            subprocess.run(["xdotool", *args], env=env, check=True)
            time.sleep(0.15)

        def expect(prefix):
            line = lines.readline().strip()
            assert line.startswith(prefix), f"expected {prefix!r}, got {line!r}"
            return line

        time.sleep(0.5)
        xdo("mousemove", "--window", wid, "50", "40", "click", "1")
        assert expect("click") == "click 50 40"
        time.sleep(0.5)
        xdo("mousemove", "--window", wid, "60", "30", "click", "--repeat", "2", "--delay", "80", "1")
        expect("click")
        expect("double")
        xdo("mousemove", "--window", wid, "150", "150", "mousedown", "1")
        xdo("mousemove", "--window", wid, "180", "120")
        xdo("mousemove", "--window", wid, "210", "90", "mouseup", "1")
        assert expect("drag") == "drag 60 -60"
        # The window goes away while the button is held: the press ends there, and its release
        # after the window is back reaches nobody.
        xdo("mousemove", "--window", wid, "150", "150", "mousedown", "1")
        xdo("windowunmap", "--sync", wid)
        assert expect("lost") == "lost"
        xdo("windowmap", "--sync", wid)
        xdo("mouseup", "1")
        xdo("mousemove", "--window", wid, "60", "90", "click", "1")
        xdo("type", "--delay", "30", "hello world")
        xdo("key", "Return")
        assert expect("entry") == "entry hello wo"  # the field's limit is 8 characters
        # Copy the whole entry, clear it, type one letter and paste after it.
        xdo("mousemove", "--window", wid, "60", "90", "click", "1")
        xdo("key", "ctrl+c", "BackSpace", "x", "ctrl+v")
        xdo("key", "Return")
        assert expect("entry") == "entry xhello w"

        shot = os.path.join(tempfile.mkdtemp(), "window.png")
        subprocess.run(["import", "-window", wid, shot], env=env, check=True)
        assert png_size(shot) == (300, 200), png_size(shot)
        assert png_pixel(shot, 30, 30) == (233, 21, 90), png_pixel(shot, 30, 30)
        assert png_pixel(shot, 200, 170) == (0, 184, 255), png_pixel(shot, 200, 170)
        print("window test passed")
    finally:
        if app:
            app.kill()
            app.wait()


main()
