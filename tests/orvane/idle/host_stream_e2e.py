#!/usr/bin/env python3
"""The README's main command, end to end: the real orvane-host with the real bundle streams its
tone as an SRT listener, and ffmpeg calling it on 127.0.0.1 decodes that tone, in PCM and in AAC.

    host_stream_e2e.py --host PATH --bundle PATH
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

ARGS = None
TONE_HZ = 1000.0
TONE_AMPLITUDE = 10 ** (-18 / 20)  # the host's tone: -18 dBFS


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def state_with_srt_host(path, host):
    """A state chunk with the default parameter values and `host` as the SRT host text."""
    def text(value):
        data = value.encode()
        return struct.pack("<i", len(data)) + data
    defaults = [0, 1, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]
    chunk = struct.pack("<5i", 0x54435631, 2, 5, 0, 0) + text("") + struct.pack("<2i", 0, 12)
    chunk += struct.pack("<12d", *defaults) + struct.pack("<i", 0)
    chunk += text(host) + text("") + text("") + struct.pack("<i", 0)
    with open(path, "wb") as f:
        f.write(chunk)


def udp_port_bound(port):
    """Whether some process on this machine has bound the UDP port."""
    with open("/proc/net/udp") as f:
        return any(line.split()[1].endswith(":%04X" % port) for line in f.readlines()[1:])


def tone_fit(samples, channels, channel, rate, first, count):
    """Amplitude of the 1 kHz tone in one channel, and the rms of everything else."""
    c = s = energy = 0.0
    n = 0
    for i in range(first, min(first + count, len(samples) // channels)):
        x = samples[i * channels + channel]
        phase = 2 * math.pi * TONE_HZ * i / rate
        c += x * math.cos(phase)
        s += x * math.sin(phase)
        energy += x * x
        n += 1
    if n == 0:
        return 0.0, 0.0
    amplitude = 2 * math.hypot(c, s) / n
    return amplitude, math.sqrt(max(energy / n - amplitude * amplitude / 2, 0.0))


class HostStreams(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.host = None

    def tearDown(self):
        if self.host is not None:
            if self.host.poll() is None:
                self.host.kill()
                self.host.wait()
            self.host_log.close()
        self.dir.cleanup()

    def start_host(self, port, *params, mode="Listener", options=(), duration=20):
        env = dict(os.environ, XDG_DATA_HOME=self.dir.name,
                   TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        argv = [ARGS.host, "--bundle", ARGS.bundle, "--input", "tone", "--duration", str(duration),
                "--param", "SRT=on", "--param", "SRT mode=" + mode,
                "--param", "SRT port=%d" % port] + list(options)
        for p in params:
            argv += ["--param", p]
        self.host_log = open(os.path.join(self.dir.name, "host.log"), "wb")
        self.host = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.host_log)

    def receive(self, port, seconds):
        """ffmpeg calls the host and decodes `seconds` of it: (rate, channels, samples)."""
        raw = os.path.join(self.dir.name, "out.raw")
        url = "srt://127.0.0.1:%d?mode=caller&latency=20000&tlpktdrop=0" % port
        deadline = time.monotonic() + 30
        while True:
            ran = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768",
                                  "-i", url, "-t", str(seconds), "-f", "f32le", "-c:a", "pcm_f32le",
                                  raw], capture_output=True, timeout=60)
            if ran.returncode == 0 or time.monotonic() > deadline:
                break
            time.sleep(0.2)  # the host may not listen yet
        self.assertEqual(ran.returncode, 0, ran.stderr.decode(errors="replace"))
        return raw

    def probe(self, port):
        url = "srt://127.0.0.1:%d?mode=caller&latency=20000&tlpktdrop=0" % port
        ran = subprocess.run(["ffprobe", "-v", "error", "-probesize", "32768", "-select_streams",
                              "a:0", "-show_entries", "stream=codec_name,sample_rate,channels",
                              "-of", "default=nw=1", url], capture_output=True, timeout=60)
        fields = {}
        for line in ran.stdout.decode().splitlines():
            key, _, value = line.partition("=")
            fields.setdefault(key, value)
        return fields

    def stop_host(self):
        self.host.send_signal(signal.SIGINT)
        try:
            status = self.host.wait(timeout=30)
            with open(os.path.join(self.dir.name, "host.log"), "rb") as f:
                self.assertEqual(status, 0, f.read().decode(errors="replace")[-2000:])
        except subprocess.TimeoutExpired:
            self.fail("the host did not close within 30 s")

    def check(self, codec_name, residual, *params):
        port = free_udp_port()
        self.start_host(port, *params)
        raw = self.receive(port, 1.5)
        with open(raw, "rb") as f:
            data = f.read()
        samples = struct.unpack("<%df" % (len(data) // 4), data)
        fields = self.probe(port)
        self.stop_host()
        self.assertEqual(fields.get("codec_name"), codec_name, fields)
        self.assertEqual(fields.get("sample_rate"), "48000", fields)
        channels = int(fields.get("channels", "0"))
        self.assertEqual(channels, 2, fields)
        rate = 48000
        for channel in range(channels):
            amplitude, rest = tone_fit(samples, channels, channel, rate, int(rate * 0.4),
                                       int(rate * 0.25))
            self.assertAlmostEqual(amplitude, TONE_AMPLITUDE, delta=TONE_AMPLITUDE * 0.15)
            self.assertLess(rest, TONE_AMPLITUDE * residual)

    def read_to_the_end(self, port):
        """ffmpeg calls the host and decodes until the host closes: its error lines."""
        url = "srt://127.0.0.1:%d?mode=caller&latency=200000&tlpktdrop=0" % port
        deadline = time.monotonic() + 30
        while True:
            ran = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-probesize", "32768",
                                  "-i", url, "-f", "null", "-"], capture_output=True, timeout=30)
            lines = ran.stderr.decode(errors="replace").splitlines()
            refused = any("Connection to srt://" in line for line in lines)
            if not refused or time.monotonic() > deadline:
                return lines
            time.sleep(0.2)  # the host may not listen yet

    def test_a_clean_close_leaves_no_cut_packet_at_the_receiver(self):
        """The host closes while ffmpeg decodes: ffmpeg sees the connection end (an I/O error on
        its SRT input), and nothing else: no cut PES, no broken frame."""
        for codec in ("PCM", "AAC"):
            with self.subTest(codec=codec):
                port = free_udp_port()
                self.start_host(port, "SRT codec=" + codec, "SRT latency=200", duration=2.5)
                lines = self.read_to_the_end(port)
                self.assertEqual(self.host.wait(timeout=30), 0)
                self.host_log.close()
                self.host = None
                self.assertEqual(len(lines), 1, "\n".join(lines))
                self.assertTrue(lines[0].endswith("Input/output error"), lines[0])

    def test_pcm_listener_as_the_readme_runs_it(self):
        self.check("s302m", 0.01, "SRT codec=PCM")

    def test_aac_listener(self):
        self.check("aac", 0.1, "SRT codec=AAC", "SRT bitrate=128")

    def test_mono_caller_reaches_an_ffmpeg_listener_at_its_first_call(self):
        """A mono track calling a listener that takes one connection only: the stream must not
        restart when the first block arrives. Long blocks put that block well after the call; the
        buffer is longer than a block, so that the sender does not run dry between them."""
        port = free_udp_port()
        raw = os.path.join(self.dir.name, "mono.raw")
        listener = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768",
             "-i", "srt://127.0.0.1:%d?mode=listener&latency=20000&tlpktdrop=0" % port, "-t", "2",
             "-f", "f32le", "-c:a", "pcm_f32le", raw],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            while not udp_port_bound(port) and time.monotonic() < deadline:
                time.sleep(0.02)
            state = os.path.join(self.dir.name, "caller.state")
            state_with_srt_host(state, "127.0.0.1")
            self.start_host(port, "NDI=off", "SRT buffer=400", mode="Caller",
                            options=("--state", state, "--channels", "1", "--block", "8192"))
            _, err = listener.communicate(timeout=30)
        finally:
            if listener.poll() is None:
                listener.kill()
                listener.wait()
        self.assertEqual(listener.returncode, 0, err.decode(errors="replace"))
        self.stop_host()
        with open(raw, "rb") as f:
            data = f.read()
        samples = struct.unpack("<%df" % (len(data) // 4), data)
        rate = 48000
        amplitude, rest = tone_fit(samples, 1, 0, rate, int(rate * 1.2), int(rate * 0.25))
        self.assertAlmostEqual(amplitude, TONE_AMPLITUDE, delta=TONE_AMPLITUDE * 0.15)
        self.assertLess(rest, TONE_AMPLITUDE * 0.1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
