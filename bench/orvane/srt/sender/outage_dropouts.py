#!/usr/bin/env python3
"""The SRT dropout counter across an outage: a receiver frozen for a while, then killed.

    outage_dropouts.py BUILD_DIR [--freeze S] [--rounds N]

For each mode (the host listening with ffmpeg calling in, and the host calling ffmpeg that
listens), orvane-host streams its tone (PCM) with --status, and ffmpeg (-probesize 32768)
receives it. Once the stream runs, the receiver is frozen (SIGSTOP) for --freeze seconds and let
go (SIGCONT); later it is killed (SIGKILL) without closing its connection, and a new receiver
takes its place once the host has noticed. Printed: the SRT dropout count as --status shows it
before the freeze, after it, after the kill, and after the next receiver has run for a while.
A person reads each step up as that many separate glitches: an outage should count as one.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

LATENCY_MS = 120
SETTLE = 3.0
AFTER = 3.0
WAIT = 30.0


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Host:
    """orvane-host with --status; its status lines are read as they come."""

    def __init__(self, build, args):
        env = dict(os.environ, TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        self.proc = subprocess.Popen(
            [os.path.join(build, "host", "orvane-host"), "--status", "--param", "NDI=off",
             "--param", "SRT=on", "--param", "SRT codec=PCM", "--param",
             "SRT latency=%d" % LATENCY_MS] + args,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stderr:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def srt_lines(self):
        with self.lock:
            return [l for l in self.lines if "  SRT  " in l]

    def dropouts(self):
        count = 0
        for line in self.srt_lines():
            m = re.search(r"dropouts (\d+)$", line)
            if m:
                count = int(m.group(1))
        return count

    def wait_for(self, text, after=0):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            lines = self.srt_lines()
            if any(text in l for l in lines[after:]):
                return len(lines)
            time.sleep(0.05)
        raise SystemExit("the host never showed %r; it showed:\n%s" %
                         (text, "\n".join(self.srt_lines())))

    def close(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def receiver(url):
    return subprocess.Popen(
        ["ffmpeg", "-nostdin", "-v", "error", "-probesize", "32768", "-i", url, "-f", "null", "-"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def one_mode(build, mode, freeze):
    port = free_udp_port()
    latency_us = LATENCY_MS * 1000
    if mode == "listener":
        host = Host(build, ["--param", "SRT mode=Listener", "--param", "SRT port=%d" % port])
        url = "srt://127.0.0.1:%d?mode=caller&latency=%d" % (port, latency_us)
        host.wait_for("Waiting for a receiver")
    else:
        host = Host(build, ["--param", "SRT mode=Caller", "--srt-host", "127.0.0.1:%d" % port])
        url = "srt://127.0.0.1:%d?mode=listener&latency=%d" % (port, latency_us)
    figures = {}
    try:
        first = receiver(url)
        seen = host.wait_for("Sending to")
        time.sleep(SETTLE)
        figures["before the freeze"] = host.dropouts()
        first.send_signal(signal.SIGSTOP)
        time.sleep(freeze)
        first.send_signal(signal.SIGCONT)
        time.sleep(AFTER)
        figures["after a %.0f s freeze" % freeze] = host.dropouts()
        seen = len(host.srt_lines())
        first.kill()
        first.wait()
        host.wait_for("Waiting for a receiver" if mode == "listener" else "went away", seen)
        figures["after the kill"] = host.dropouts()
        seen = len(host.srt_lines())
        second = receiver(url)
        host.wait_for("Sending to", seen)
        time.sleep(AFTER)
        figures["with the next receiver"] = host.dropouts()
        second.kill()
        second.wait()
    finally:
        host.close()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--freeze", type=float, default=3.0)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    for round_ in range(args.rounds):
        for mode in ("listener", "caller"):
            figures = one_mode(args.build, mode, args.freeze)
            print("round %d, %-8s " % (round_ + 1, mode) +
                  ", ".join("%s: %d" % item for item in figures.items()))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
