#!/usr/bin/env python3
"""The host as a tool on its own: the SRT texts from the command line and --status, against
ffmpeg on loopback.

    host_srt_e2e.py --host PATH --bundle PATH

The host calls an ffmpeg listener that wants a passphrase, and listens for ffmpeg callers that
must bring the right stream id and passphrase; --status tells each step in the editor's words.
The passphrase reaches the host only through its file: it is in none of the host's arguments
and in nothing the host prints.
"""
import argparse
import errno
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
PASSPHRASE = "correct-horse-battery-staple"
STREAM_ID = "studio/feed-1"
DEADLINE = 60  # seconds; generous for a loaded two-core machine under a sanitizer


def srt_line(text):
    """A status line of the SRT output; a dropout count may follow it on a loaded machine."""
    return r"^\d+\.\d s  SRT  " + text + r"(  dropouts \d+)?$"


def free_udp_port(address="127.0.0.1"):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    with socket.socket(family, socket.SOCK_DGRAM) as probe:
        probe.bind((address, 0))
        return probe.getsockname()[1]


class StatusLines:
    """The host's standard error, read line by line as it comes."""

    def __init__(self, stream):
        self.lines = []
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for raw in stream:
            with self.cond:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def wait_for(self, pattern, start=0, timeout=DEADLINE):
        """The index of the first line from start on that matches pattern."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(start, len(self.lines)):
                    if self.lines[i] is None:
                        raise AssertionError("the host ended before %r:\n%s" %
                                             (pattern, self.text()))
                    if regex.search(self.lines[i]):
                        return i
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line %r within %d s:\n%s" %
                                         (pattern, timeout, self.text()))
                self.cond.wait(left)

    def text(self):
        return "\n".join(l for l in self.lines if l is not None)

    def finish(self):
        self.thread.join(DEADLINE)
        return self.text()


class HostCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="host-srt-e2e-")
        self.env = dict(os.environ)
        self.env["TELMARRO_DATA_DIR"] = os.path.join(self.dir, "data")
        self.env["TELMARRO_UPDATES_URL"] = "http://127.0.0.1:9/updates.json"
        self.env["XDG_DATA_HOME"] = os.path.join(self.dir, "xdg")
        os.makedirs(self.env["TELMARRO_DATA_DIR"])
        self.passphrase_file = os.path.join(self.dir, "passphrase")
        with open(self.passphrase_file, "w") as f:
            f.write(PASSPHRASE + "\r\n")
        os.chmod(self.passphrase_file, 0o600)
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start_host(self, *args):
        cmd = [ARGS.host, "--bundle", ARGS.bundle, "--status", "--param", "SRT=on",
               "--param", "SRT codec=PCM", "--param", "SRT latency=20",
               "--srt-passphrase-file", self.passphrase_file] + list(args)
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=self.env)
        self.procs.append(proc)
        with open("/proc/%d/cmdline" % proc.pid, "rb") as f:
            self.assertNotIn(PASSPHRASE.encode(), f.read(), "the passphrase is in an argument")
        return proc, StatusLines(proc.stderr)

    def ffmpeg(self, url, seconds, out):
        proc = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768", "-i", url, "-t",
             str(seconds), "-map", "0", "-c", "copy", "-f", "mpegts", self.path(out)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def stop_host(self, proc, status):
        proc.send_signal(signal.SIGINT)
        out, _ = proc.communicate(timeout=DEADLINE)
        err = status.finish()
        self.assertEqual(proc.returncode, 0, err)
        self.assertNotIn(PASSPHRASE, out.decode() + err, "the passphrase was printed")
        return err

    def assertHolds302m(self, name):
        probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0",
                                "-show_entries", "stream=codec_name,sample_rate",
                                "-of", "default=nw=1", self.path(name)],
                               capture_output=True, timeout=DEADLINE)
        self.assertIn(b"codec_name=s302m", probe.stdout, probe.stderr)


class Streams(HostCase):
    def test_calls_an_ffmpeg_listener_with_stream_id_and_passphrase(self):
        """ffmpeg listens and wants the passphrase; the host, told where to call with
        --srt-host, calls it. --status shows the call, then the sending, with the address as
        one is written (an IPv6 address in brackets before its port); ffmpeg records the stream
        and decodes it."""
        for address, written in (("127.0.0.1", "127.0.0.1"), ("::1", "[::1]")):
            with self.subTest(address=address):
                self.call_ffmpeg_listener(address, written)

    def call_ffmpeg_listener(self, address, written):
        for attempt in range(5):
            port = free_udp_port(address)
            listener = self.ffmpeg(
                "srt://%s:%d?mode=listener&latency=20000&listen_timeout=%d"
                "&passphrase=%s&pbkeylen=16" % (written, port, DEADLINE * 1000000, PASSPHRASE),
                1.5, "cap.ts")
            host, status = self.start_host("--param", "SRT mode=Caller",
                                           "--srt-host", "%s:%d" % (written, port),
                                           "--srt-stream-id", STREAM_ID)
            try:
                _, err = listener.communicate(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                err = b""
            if listener.returncode != 0 and b"Address already in use" in err:
                self.stop_host(host, status)
                continue  # another program took the port between our probe and ffmpeg
            self.assertEqual(listener.returncode, 0, err.decode() + status.text())
            calling = status.wait_for(srt_line(r"Calling %s:%d" % (re.escape(written), port)))
            status.wait_for(srt_line(r"Sending to %s:%d" % (re.escape(written), port)), calling)
            self.stop_host(host, status)
            self.assertHolds302m("cap.ts")
            return
        self.fail("ffmpeg found no free port")

    def test_a_port_another_program_holds_is_named_with_the_reason(self):
        """The listener cannot have a port that another program holds: the status says so with
        the system's reason, and the host tries again."""
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as held:
            held.bind(("0.0.0.0", 0))
            port = held.getsockname()[1]
            host, status = self.start_host("--param", "SRT mode=Listener",
                                           "--param", "SRT port=%d" % port)
            status.wait_for(srt_line(r"Cannot listen on port %d \(.+: %s\)\. \u00b7 trying again"
                                     % (port, re.escape(os.strerror(errno.EADDRINUSE)))))
            self.stop_host(host, status)

    def test_listener_serves_one_receiver_after_another(self):
        """The host listens; a caller with the wrong stream id is refused, the right one is
        served, and when it closes its connection the host waits again at once. A receiver that
        vanishes without a word holds the slot until SRT notices, then the host waits again."""
        for attempt in range(5):
            port = free_udp_port()
            host, status = self.start_host("--param", "SRT mode=Listener",
                                           "--param", "SRT port=%d" % port,
                                           "--srt-stream-id", STREAM_ID)
            first = status.wait_for(srt_line(r"(Waiting for a receiver \u00b7 on port %d|Cannot "
                                             r"listen on port %d.*)" % (port, port)))
            if "Cannot listen" in status.lines[first]:
                self.stop_host(host, status)
                continue
            break
        else:
            self.fail("the host found no free port")

        def caller_url(stream_id):
            return ("srt://127.0.0.1:%d?mode=caller&latency=20000&passphrase=%s&pbkeylen=16"
                    "&streamid=%s" % (port, PASSPHRASE, stream_id))

        wrong = self.ffmpeg(caller_url("studio/feed-2"), 1.0, "refused.ts")
        wrong.communicate(timeout=DEADLINE)
        self.assertNotEqual(wrong.returncode, 0, "a caller with another stream id was served")

        right = self.ffmpeg(caller_url(STREAM_ID), 1.0, "cap.ts")
        sending = status.wait_for(srt_line(r"Sending to 127\.0\.0\.1:\d+ \u00b7 it called in"),
                                  first)
        _, err = right.communicate(timeout=DEADLINE)
        self.assertEqual(right.returncode, 0, err.decode())
        self.assertHolds302m("cap.ts")
        waiting = status.wait_for(srt_line(r"Waiting for a receiver \u00b7 on port %d" % port),
                                  sending)

        vanishing = self.ffmpeg(caller_url(STREAM_ID), DEADLINE, "vanished.ts")
        sending = status.wait_for(srt_line(r"Sending to .*"), waiting)
        vanishing.kill()
        vanishing.communicate()
        killed = time.monotonic()
        status.wait_for(srt_line(r"Waiting for a receiver .*"), sending)
        print("a killed receiver held the slot for %.1f s" % (time.monotonic() - killed),
              file=sys.stderr)
        self.stop_host(host, status)


class LongStreamId(HostCase):
    """A stream id longer than the 512 bytes SRT takes, from the command line or from a saved
    state, is a settings problem: the output says so and calls no one, not even once, for as long
    as the host runs."""

    def test_a_stream_id_over_512_bytes_is_refused_without_a_call(self):
        long_id = "\u20ac" * 255  # 765 bytes
        saved = self.path("long-id.state")
        made = subprocess.run([ARGS.host, "--bundle", ARGS.bundle, "--duration", "0.05",
                               "--srt-stream-id", long_id, "--save-state", saved],
                              capture_output=True, timeout=DEADLINE, env=self.env)
        self.assertEqual(made.returncode, 0, made.stderr.decode())
        with open(saved, "rb") as f:
            self.assertIn(long_id.encode(), f.read())
        for how in (["--srt-stream-id", long_id], ["--state", saved]):
            with self.subTest(how=how[0]), socket.socket(socket.AF_INET,
                                                         socket.SOCK_DGRAM) as receiver:
                receiver.bind(("127.0.0.1", 0))
                port = receiver.getsockname()[1]
                host, status = self.start_host("--param", "SRT mode=Caller", "--duration", "3",
                                               "--srt-host", "127.0.0.1:%d" % port, *how)
                refused = srt_line(re.escape("The stream id must be at most 512 bytes."))
                problem = status.wait_for(refused)
                host.communicate(timeout=DEADLINE)
                err = status.finish()
                self.assertEqual(host.returncode, 0, err)
                # A loaded machine's late audio may add a dropout count to the same text.
                later = [line for line in status.lines[problem + 1:]
                         if line is not None and "  SRT  " in line and not re.search(refused, line)]
                self.assertEqual(later, [], "the output went on after the settings problem")
                receiver.setblocking(False)
                with self.assertRaises(BlockingIOError, msg="a call reached the receiver"):
                    receiver.recv(2048)


class TextsOverride(HostCase):
    """The SRT texts apply after --state and --param, wherever they stand on the command line,
    and --save-state keeps them."""

    def host(self, *args):
        result = subprocess.run([ARGS.host, "--bundle", ARGS.bundle] + list(args),
                                capture_output=True, timeout=DEADLINE, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode()

    def param(self, name, *args):
        for line in self.host("--list-params", *args).splitlines():
            if line[4:].startswith(name + "  "):
                return line[4 + 12 + 2:].split()[0]
        self.fail("no parameter " + name)

    def state(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_over_param(self):
        for args, port, latency in [
                (["--srt-host", "192.0.2.7:9100", "--param", "SRT port=9200"], "9100", "200"),
                (["--param", "SRT port=9200", "--srt-host", "192.0.2.7:9100"], "9100", "200"),
                (["--param", "SRT port=9200", "--srt-host", "192.0.2.7"], "9200", "200"),
                (["--param", "SRT latency=300",
                  "--srt-host", "srt://192.0.2.7:9101?latency=120000"], "9101", "120"),
                (["--srt-host", "srt://192.0.2.7?latency=5", "--param", "SRT latency=300"],
                 "9000", "20")]:
            with self.subTest(args=args):
                self.assertEqual(self.param("SRT port", *args), port)
                self.assertEqual(self.param("SRT latency", *args), latency)

    def test_over_state_and_kept_by_save_state(self):
        self.host("--duration", "0.05", "--srt-host", "192.0.2.7", "--srt-stream-id", "first-id",
                  "--param", "SRT port=9100", "--save-state", self.path("a.state"))
        a = self.state("a.state")
        self.assertIn(b"192.0.2.7", a)
        self.assertIn(b"first-id", a)
        self.host("--duration", "0.05", "--srt-stream-id", "second-id", "--state",
                  self.path("a.state"), "--srt-passphrase-file", self.passphrase_file,
                  "--save-state", self.path("b.state"))
        b = self.state("b.state")
        self.assertIn(b"192.0.2.7", b)
        self.assertIn(b"second-id", b)
        self.assertNotIn(b"first-id", b)
        self.assertIn(PASSPHRASE.encode(), b)
        self.assertNotIn(PASSPHRASE.encode() + b"\r", b, "the line end is no part of it")
        # A stream id in a whole address gives way to --srt-stream-id.
        self.host("--duration", "0.05", "--srt-host", "srt://192.0.2.8?streamid=in-the-url",
                  "--srt-stream-id", "own-id", "--save-state", self.path("c.state"))
        self.assertIn(b"own-id", self.state("c.state"))
        self.assertNotIn(b"in-the-url", self.state("c.state"))
        # An empty text empties the field the state filled.
        self.host("--duration", "0.05", "--state", self.path("c.state"), "--srt-stream-id", "",
                  "--save-state", self.path("d.state"))
        self.assertIn(b"192.0.2.8", self.state("d.state"))
        self.assertNotIn(b"own-id", self.state("d.state"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
