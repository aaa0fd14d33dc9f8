#!/usr/bin/env python3
"""The receiver's delay before and after a latency change made in the editor while connected.

    resume_delay.py BUILD_DIR [--latency MS] [--new-latency MS] [--buffer MS] [--watch S]

orvane-host runs with its editor open on a private X server, plays a WAV file with one click
every PERIOD seconds (looped), and listens for SRT (PCM) at --latency. ffmpeg calls it as the
receiver at the same latency and decodes the stream to a pipe; the moment each click comes out
of that pipe is noted. While the receiver listens, the latency field of the editor is set to
--new-latency as a person would (a click into the field, ctrl+a, the digits, Return). The sender
ends the stream cleanly and listens again; the receiver calls again at once. The new latency
stays below the receiver's own, so the connection's latency (the larger of the two) is the same
before and after: any change in the click delay is the sender's.

The host renders in real time, so click k leaves it PERIOD * k seconds after the first: a click's
arrival time modulo PERIOD is the delay plus a constant. Printed: each click's delay against the
mean of those before the change, in ms, with the time since the change.
"""
import argparse
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "host"))
import host_window as hw  # noqa: E402

RATE = 48000
PERIOD = 4.0  # seconds between clicks: longer than any delay change looked for
CLICK_FRAMES = 48
CLICK_LEVEL = 0.9
DETECT_LEVEL = 0.5
LATENCY_FIELD = (786, 299)  # the middle of the SRT latency field, in design points
WAIT = 60.0
BEFORE_CLICKS = 5


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_clicks(path):
    """PERIOD seconds of 16-bit stereo silence that starts with a click."""
    frames = int(PERIOD * RATE)
    level = int(CLICK_LEVEL * 32767)
    click = struct.pack("<hh", level, level) * CLICK_FRAMES
    body = click + b"\0" * (4 * (frames - CLICK_FRAMES))
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16)
    header += b"data" + struct.pack("<I", len(body))
    with open(path, "wb") as f:
        f.write(header + body)


class Receiver:
    """ffmpeg calling the host, decoding to mono float on a pipe; called again whenever a
    connection ends. Notes the arrival time of each click and the start of each connection."""

    def __init__(self, port, latency_ms):
        self.url = "srt://127.0.0.1:%d?mode=caller&latency=%d&connect_timeout=%d" % (
            port, latency_ms * 1000, 3000)
        self.clicks = []  # (arrival time, connection number)
        self.connections = 0
        self.stopping = False
        self.proc = None
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping:
            with self.lock:
                if self.stopping:
                    return
                self.proc = subprocess.Popen(
                    ["ffmpeg", "-nostdin", "-v", "error", "-probesize", "32768", "-i", self.url,
                     "-ac", "1", "-f", "f32le", "-flush_packets", "1", "pipe:1"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.read(self.proc)
            self.proc.wait()
            time.sleep(0.05)  # a call that was refused: try again shortly

    def read(self, proc):
        fd = proc.stdout.fileno()
        pending = b""
        quiet = True
        counted = False
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                return
            now = time.monotonic()
            if not counted:
                counted = True
                self.connections += 1
            pending += chunk
            usable = len(pending) - len(pending) % 4
            samples = struct.unpack("<%df" % (usable // 4), pending[:usable])
            pending = pending[usable:]
            for value in samples:
                loud = abs(value) > DETECT_LEVEL
                if loud and quiet:
                    self.clicks.append((now, self.connections))
                quiet = not loud

    def stop(self):
        with self.lock:
            self.stopping = True
            if self.proc is not None and self.proc.poll() is None:
                self.proc.kill()
        self.thread.join(WAIT)


def wait_for(what, limit=WAIT):
    give_up = time.monotonic() + limit
    while not what():
        if time.monotonic() > give_up:
            raise SystemExit("timed out")
        time.sleep(0.05)


def phase(t):
    return t % PERIOD


def offset(a, b):
    """a - b on the circle of PERIOD, in (-PERIOD/2, PERIOD/2]."""
    d = (a - b) % PERIOD
    return d - PERIOD if d > PERIOD / 2 else d


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--latency", type=int, default=1000)
    parser.add_argument("--new-latency", type=int, default=900)
    parser.add_argument("--buffer", type=int, default=40)
    parser.add_argument("--watch", type=float, default=30.0)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    hw.ARGS = argparse.Namespace(host=os.path.join(build, "host", "orvane-host"),
                                 bundle=os.path.join(build, "Orvane.component"))

    work = tempfile.mkdtemp(prefix="orvane-resume-")
    wav = os.path.join(work, "clicks.wav")
    write_clicks(wav)
    env = {"XDG_DATA_HOME": os.path.join(work, "data"),
           "TELMARRO_DATA_DIR": os.path.join(work, "telmarro"),
           "TELMARRO_UPDATES_URL": "http://127.0.0.1:9/updates.json"}
    port = free_udp_port()
    host_args = ["--input", wav, "--loop", "--param", "SRT=on", "--param", "SRT mode=Listener",
                 "--param", "SRT codec=PCM", "--param", "SRT latency=%d" % args.latency,
                 "--param", "SRT port=%d" % port, "--param", "SRT buffer=%d" % args.buffer]
    x = hw.Xvfb().__enter__()
    window = None
    receiver = None
    try:
        window = hw.HostWindow(x, host_args, env)
        receiver = Receiver(port, args.latency)
        wait_for(lambda: len(receiver.clicks) >= BEFORE_CLICKS + 1, WAIT + PERIOD * BEFORE_CLICKS)
        before = [t for t, _ in receiver.clicks[1:]]  # the first may come during the probe
        reference = before[0]
        base = sum(offset(phase(t), phase(reference)) for t in before) / len(before)

        window.click(LATENCY_FIELD)
        window.xdo("key", "ctrl+a")
        window.type(str(args.new_latency))
        changed_at = time.monotonic()
        seen = len(receiver.clicks)
        wait_for(lambda: receiver.connections >= 2)
        reconnected_at = time.monotonic()
        time.sleep(args.watch)
        after = receiver.clicks[seen:]

        print("latency %d ms -> %d ms in the editor (receiver at %d ms), buffer %d ms" %
              (args.latency, args.new_latency, args.latency, args.buffer))
        print("receiver called again %.2f s after the change" % (reconnected_at - changed_at))
        print("before the change: %s ms" % ", ".join(
            "%+.0f" % (1000 * (offset(phase(t), phase(reference)) - base)) for t in before))
        print("after the change (s since it: click delay against before, ms):")
        shifts = []
        for t, connection in after:
            shift = 1000 * (offset(phase(t), phase(reference)) - base)
            if connection >= 2:
                shifts.append(shift)
            print("  %5.1f s: %+5.0f ms%s" % (t - changed_at, shift,
                                              "" if connection >= 2 else "  (old connection)"))
        if shifts:
            print("mean change of the delay on the new connection: %+.0f ms over %d clicks" %
                  (sum(shifts) / len(shifts), len(shifts)))
    finally:
        if receiver is not None:
            receiver.stop()
        if window is not None:
            window.close()
        x.__exit__(None, None, None)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
