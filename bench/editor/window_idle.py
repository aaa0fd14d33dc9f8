#!/usr/bin/env python3
"""What the editor window costs: orvane-host's CPU with --editor open on a private X server minus
its CPU without the window, for the same audio and outputs, each over SECONDS of a running host
(after a settling pause), taken alternately in ROUNDS and reported as medians. The figures come
from the host's own accounting (utime + stime in /proc/PID/stat), in percent of one core.

Cases: the static page (tone in, both outputs off) at 1x, and the page with both outputs on (NDI,
and SRT as a listener on a loopback port) at 1x and 2x, once with the tone in (the meters hold
its steady level, their readouts and the status lines still change) and once with a tone whose
level sweeps up and down on both channels (bars and peak lines move on every frame). The editor's
size comes from the state chunk the host restores.

usage: window_idle.py [BUILD_DIR] [SECONDS] [ROUNDS] [CASE]  (CASE: run the cases whose name
holds this text)"""
import math
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "platform", "igraphics"))
from xvfb import Xvfb  # noqa: E402

DESIGN = (880, 562)
SETTLE_SECONDS = 2.0
TICKS = os.sysconf("SC_CLK_TCK")
STATE_TAG = 0x54435631
# Bypass, NDI, NDI level, NDI buffer, SRT, mode, codec, bitrate, port, latency, SRT level, buffer.
VALUES = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]


def state_chunk(width, height):
    """A state chunk as the plug-in writes it, at an editor size: tag, version 2, accent, size,
    empty preset name, mark, the values, host bypass, three empty SRT texts, host bypass."""
    body = struct.pack("<iiiiiiii", STATE_TAG, 2, 1, width, height, 0, 0, len(VALUES))
    body += struct.pack("<%dd" % len(VALUES), *VALUES)
    return body + struct.pack("<iiiii", 0, 0, 0, 0, 0)


def sweep_wav(path, rate=48000, seconds=2):
    """A 440 Hz tone whose level sweeps between -26 dB and -0.5 dB, the channels in opposite
    phase: a level that changes on every frame of the meters."""
    frames = bytearray()
    for i in range(rate * seconds):
        t = i / rate
        tone = math.sin(2 * math.pi * 440 * t)
        left = 0.05 + 0.9 * abs(math.sin(math.pi * t / seconds))
        right = 0.05 + 0.9 * abs(math.cos(math.pi * t / seconds))
        frames += struct.pack("<hh", int(32000 * left * tone), int(32000 * right * tone))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def wait_for_window(env, process):
    give_up = time.monotonic() + 30
    while time.monotonic() < give_up and process.poll() is None:
        found = subprocess.run(["xdotool", "search", "--name", "^Orvane$"], env=env,
                               capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.split():
            return
        time.sleep(0.1)
    sys.exit("the editor window did not open")


def measure(host, bundle, env, args, editor, seconds):
    """Percent of one core that the host uses over `seconds`, after it has settled."""
    command = [host, "--bundle", bundle, *args] + (["--editor"] if editor else [])
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if editor:
            wait_for_window(env, process)
        time.sleep(SETTLE_SECONDS)
        if process.poll() is not None:
            sys.exit("the host ended early: " + " ".join(command))
        start, ticks = time.monotonic(), cpu_ticks(process.pid)
        time.sleep(seconds)
        used = (cpu_ticks(process.pid) - ticks) / TICKS
        return 100.0 * used / (time.monotonic() - start)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    only = sys.argv[4] if len(sys.argv) > 4 else ""
    host = os.path.join(build, "host", "orvane-host")
    bundle = os.path.join(build, "Orvane.component")
    work = tempfile.mkdtemp(prefix="orvane-window-idle-")
    try:
        states = {}
        for scale in (1, 2):
            states[scale] = os.path.join(work, "state-%dx.bin" % scale)
            with open(states[scale], "wb") as f:
                f.write(state_chunk(DESIGN[0] * scale, DESIGN[1] * scale))
        port = free_loopback_port()
        outputs_off = ["--param", "NDI=off", "--param", "SRT=off"]
        outputs_on = ["--param", "NDI=on", "--param", "SRT=on", "--param", "SRT mode=Listener",
                      "--param", "SRT port=%d" % port]
        sweep = os.path.join(work, "sweep.wav")
        sweep_wav(sweep)
        swept = ["--input", sweep, "--loop"]
        cases = [("static page (outputs off), 1x", states[1], outputs_off, 0.5),
                 ("outputs on, tone in, 1x", states[1], outputs_on, 1.5),
                 ("outputs on, tone in, 2x", states[2], outputs_on, 1.5),
                 ("outputs on, swept level in, 1x", states[1], swept + outputs_on, 1.5),
                 ("outputs on, swept level in, 2x", states[2], swept + outputs_on, 1.5)]
        cases = [case for case in cases if only in case[0]]
        with Xvfb() as x:
            env = dict(x.env, TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json",
                       TELMARRO_DATA_DIR=os.path.join(work, "data"),
                       XDG_DATA_HOME=os.path.join(work, "xdg"), HOME=work)
            os.makedirs(env["TELMARRO_DATA_DIR"])
            runs = {}
            for r in range(rounds):
                for name, state, outputs, _ in cases:
                    args = ["--duration", "100000", "--state", state, *outputs]
                    # Alternate which of the pair goes first, so that a drift in the machine's
                    # load falls on both.
                    for editor in ((False, True) if r % 2 == 0 else (True, False)):
                        runs.setdefault((name, editor), []).append(
                            measure(host, bundle, env, args, editor, seconds))
        print("orvane-host CPU, %% of one core over %.0f s, median of %d alternating rounds"
              % (seconds, rounds))
        for name, _, _, goal in cases:
            with_window = statistics.median(runs[(name, True)])
            without = statistics.median(runs[(name, False)])
            diffs = [a - b for a, b in zip(runs[(name, True)], runs[(name, False)])]
            cost = statistics.median(diffs)
            print("  %s: with the window %.2f %%, without %.2f %%, the window costs %.2f %% "
                  "(per round %s; goal <= %.1f %%: %s)"
                  % (name, with_window, without, cost, ", ".join("%.2f" % d for d in diffs), goal,
                     "met" if cost <= goal else "missed"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
