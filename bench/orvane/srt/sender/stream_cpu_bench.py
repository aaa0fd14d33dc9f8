#!/usr/bin/env python3
"""CPU time of streaming PCM over SRT for 10 s, side by side in one run: the whole orvane-host
(the plug-in bundle, its render thread, the SRT sender thread; NDI off) against ffmpeg streaming
the same tone (1 kHz, -18 dBFS, stereo, 48 kHz) as SMPTE 302M in MPEG-TS over SRT. Both listen on
127.0.0.1 and the same kind of receiver calls them: ffmpeg copying the stream to nowhere.

    stream_cpu_bench.py [BUILD_DIR] [--seconds S]
"""
import argparse
import os
import resource
import socket
import subprocess
import sys
import tempfile
import time


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def receiver(port):
    url = "srt://127.0.0.1:%d?mode=caller&latency=200000" % port
    return subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-probesize", "32768", "-i", url,
                             "-c", "copy", "-f", "null", "-"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


TICKS = os.sysconf("SC_CLK_TCK")


def process_cpu(pid):
    """CPU seconds a running process has used so far (all its threads)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_of(argv, port, env, seconds):
    """Runs the sender `argv` with a receiver calling it. Returns the CPU seconds of the whole
    run, of the steady streaming window (from 1.5 s to 1 s before the end) and the window's
    length."""
    sender = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    rx = receiver(port)
    try:
        time.sleep(1.0)
        first, t0 = process_cpu(sender.pid), time.monotonic()
        time.sleep(max(seconds - 2.5, 0.5))
        last, t1 = process_cpu(sender.pid), time.monotonic()
        _, status, usage = os.wait4(sender.pid, 0)
        sender.returncode = status
    finally:
        rx.kill()
        rx.wait()
    return usage.ru_utime + usage.ru_stime, last - first, t1 - t0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    host = os.path.join(args.build, "host", "orvane-host")
    bundle = os.path.join(args.build, "Orvane.component")
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, XDG_DATA_HOME=data,
                   TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        port = free_udp_port()
        ours = cpu_of(
            [host, "--bundle", bundle, "--input", "tone", "--duration", str(args.seconds),
             "--param", "NDI=off", "--param", "SRT=on", "--param", "SRT mode=Listener",
             "--param", "SRT codec=PCM", "--param", "SRT port=%d" % port], port, env, args.seconds)
        port = free_udp_port()
        peer = cpu_of(
            ["ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
             "sine=frequency=1000:sample_rate=48000:duration=%g" % args.seconds,
             "-af", "volume=-18dB,aformat=channel_layouts=stereo", "-c:a", "s302m",
             "-strict", "experimental", "-f", "mpegts",
             "srt://127.0.0.1:%d?mode=listener&latency=200000" % port], port, env, args.seconds)
    print("streaming %.0f s of PCM over SRT: CPU seconds, whole run / steady %.1f s window"
          % (args.seconds, ours[2]))
    print("  orvane-host  %.3f / %.3f" % (ours[0], ours[1]))
    print("  ffmpeg       %.3f / %.3f" % (peer[0], peer[1]))
    ratio = [o / p if p > 0 else float("inf") for o, p in zip(ours[:2], peer[:2])]
    print("  ratio ours / ffmpeg = %.2f whole run, %.2f steady  (goal: below 1)" % tuple(ratio))


if __name__ == "__main__":
    sys.exit(main())
