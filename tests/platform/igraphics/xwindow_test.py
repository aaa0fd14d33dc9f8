#!/usr/bin/env python3
"""Drives the window demo under Xvfb with xdotool: a click, a double click and a drag reach their
controls, typing reaches the text entry, and a screenshot shows the page."""
import os
import subprocess
import sys
import tempfile
import time

demo = sys.argv[1]


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=[write_fd],
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def main():
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    app = None
    try:
        app = subprocess.Popen([demo, "20"], env=env, stdout=subprocess.PIPE, text=True)
        first = app.stdout.readline().split()
        assert first and first[0] == "ready", first
        wid = first[1]

        def xdo(*args):
            subprocess.run(["xdotool", *args], env=env, check=True)
            time.sleep(0.15)

        def expect(prefix):
            line = app.stdout.readline().strip()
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
        xdo("mousemove", "--window", wid, "60", "90", "click", "1")
        xdo("type", "--delay", "30", "hello world")
        xdo("key", "Return")
        assert expect("entry") == "entry hello wo"  # the field's limit is 8 characters

        shot = os.path.join(tempfile.mkdtemp(), "window.png")
        subprocess.run(["import", "-window", wid, shot], env=env, check=True)
        pixel = lambda x, y: subprocess.run(
            ["convert", shot, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
            check=True, capture_output=True, text=True).stdout
        size = subprocess.run(["identify", "-format", "%wx%h", shot], check=True,
                              capture_output=True, text=True).stdout
        assert size == "300x200", size
        assert pixel(30, 30) in ("srgb(233,21,90)", "rgb(233,21,90)"), pixel(30, 30)
        assert pixel(200, 170) in ("srgb(0,184,255)", "rgb(0,184,255)"), pixel(200, 170)
        print("window test passed")
    finally:
        if app:
            app.kill()
            app.wait()
        xvfb.terminate()
        xvfb.wait()


main()
