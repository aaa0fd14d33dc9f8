#!/usr/bin/env python3
"""Drives the real orvane-host process against a bundle: audio through it bit for bit, the
parameter list, options and input errors, state round trips and a clean close on SIGINT.

    host_e2e.py --host PATH --bundle PATH --kind fake|real

"fake" is the test bundle beside this script (three parameters, a record of how it was driven);
"real" is the Orvane bundle. Only loopback addresses are involved.
"""
import argparse
import math
import os
import random
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
# How the names of the host's temporary files begin.
TEMPORARY = ".orvane-tmp-"


def float_wav(path, rate, channels, samples):
    """A plain format-3 WAV file of interleaved float samples."""
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)
    return data


def test_samples(rate, channels, seconds):
    rng = random.Random(rate * channels)
    frames = int(rate * seconds)
    out = []
    for i in range(frames):
        for c in range(channels):
            # A sine with noise on top, beyond full scale in places, so that any conversion or
            # clipping on the way shows.
            out.append(1.2 * math.sin(2 * math.pi * 440 * i / rate + c) + rng.uniform(-0.1, 0.1))
    # Values a float path must keep exactly.
    out[:4] = [0.0, -0.0, 1e-40, -3.5]
    return out


def decoded_f32(path, channels):
    """The audio of a WAV file as ffmpeg, an independent reader, decodes it."""
    result = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-ac",
         str(channels), "-"], capture_output=True, check=True)
    return result.stdout


def wav_data(path):
    """The data chunk's bytes and the fmt fields of a WAV file we wrote."""
    with open(path, "rb") as f:
        b = f.read()
    assert b[:4] == b"RIFF" and b[8:12] == b"WAVE"
    assert struct.unpack("<I", b[4:8])[0] == len(b) - 8, "RIFF size"
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
        body = b[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    return fmt, data


class HostCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="host-e2e-")
        self.env = dict(os.environ)
        self.env["TELMARRO_DATA_DIR"] = os.path.join(self.dir, "data")
        self.env["TELMARRO_UPDATES_URL"] = "http://127.0.0.1:9/updates.json"
        self.env["XDG_DATA_HOME"] = os.path.join(self.dir, "xdg")
        self.env["FAKE_PLUGIN_LOG"] = self.path("plugin.log")
        os.makedirs(self.env["TELMARRO_DATA_DIR"])

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def host(self, *args, stdin=None, bundle=True, env=None, timeout=60, preexec_fn=None):
        cmd = [ARGS.host] + (["--bundle", ARGS.bundle] if bundle else []) + list(args)
        return subprocess.run(cmd, input=stdin, capture_output=True, timeout=timeout,
                              env=env or self.env, preexec_fn=preexec_fn)

    def assertOneLineError(self, result, status, text):
        err = result.stderr.decode()
        self.assertEqual(result.returncode, status, err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("orvane-host: "), err)
        self.assertIn(text, err)

    def assertSameAudio(self, out_path, expected, channels):
        fmt, data = wav_data(out_path)
        self.assertEqual(fmt[0], 3, "format 3 (float)")
        self.assertEqual(fmt[1], channels)
        self.assertEqual(len(data), len(expected))
        self.assertTrue(data == expected, "the audio differs")
        self.assertTrue(decoded_f32(out_path, channels) == expected, "ffmpeg reads other audio")

    def temporaries(self):
        """Every temporary file of the host's anywhere in the test's folder."""
        found = []
        for _, dirs, files in os.walk(self.dir):
            found += [n for n in dirs + files if TEMPORARY in n]
        return found

    def wait_for_output(self, min_bytes, folder=None, timeout=30):
        """Waits until the host's output file, still under its temporary name in folder (the
        test's own by default), holds min_bytes of audio, so that a test acts while the host is
        running, however slowly it started. Returns the temporary's path."""
        folder = folder or self.dir
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for n in os.listdir(folder):
                path = os.path.join(folder, n)
                if n.startswith(TEMPORARY) and os.path.getsize(path) >= min_bytes:
                    return path
            time.sleep(0.02)
        self.fail("the host wrote no audio")

    def plugin_log(self):
        with open(self.path("plugin.log")) as f:
            return dict(line.strip().split("=", 1) for line in f if "=" in line)


class Passthrough(HostCase):
    """A float WAV file goes through the host and the plug-in and comes out bit for bit."""

    def run_file(self, rate, channels, seconds, *extra):
        samples = test_samples(rate, channels, seconds)
        data = float_wav(self.path("in.wav"), rate, channels, samples)
        result = self.host("--input", self.path("in.wav"), "--output", self.path("out.wav"),
                           *extra)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        self.assertSameAudio(self.path("out.wav"), data, channels)
        self.assertEqual(self.temporaries(), [])
        return result

    def test_real_time_stereo_48k(self):
        start = time.monotonic()
        self.run_file(48000, 2, 0.6, "--block", "256")
        self.assertGreater(time.monotonic() - start, 0.45, "real time is paced by the clock")

    def test_offline_every_format(self):
        for rate in (44100, 48000):
            for channels in (1, 2):
                with self.subTest(rate=rate, channels=channels):
                    self.run_file(rate, channels, 1.3, "--offline", "--block", "500")

    def test_duration_cuts_at_the_exact_frame(self):
        samples = test_samples(44100, 2, 1.0)
        float_wav(self.path("in.wav"), 44100, 2, samples)
        result = self.host("--input", self.path("in.wav"), "--loop", "--duration", "2.5",
                           "--offline", "--output", self.path("out.wav"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        _, data = wav_data(self.path("out.wav"))
        expected = struct.pack("<%df" % len(samples), *samples)
        self.assertEqual(len(data), 110250 * 8)
        self.assertTrue(data == (expected * 3)[:len(data)], "the loop wraps without a gap")

    def test_stdin_real_time_and_offline(self):
        samples = test_samples(48000, 2, 0.5)
        raw = struct.pack("<%df" % len(samples), *samples)
        for extra in ([], ["--offline"]):
            with self.subTest(extra=extra):
                result = self.host("--input", "-", "--output", self.path("out.wav"), *extra,
                                   stdin=raw)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertSameAudio(self.path("out.wav"), raw, 2)

    def test_stdin_dry_spells_are_counted(self):
        proc = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, "--input", "-", "--channels",
                                 "1", "--block", "64", "--output", self.path("out.wav")],
                                stdin=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        block = struct.pack("<480f", *([0.25] * 480))
        for i in range(3):
            proc.stdin.write(block * 10)
            proc.stdin.flush()
            if i == 0:
                self.wait_for_output(1000)
            time.sleep(0.25)  # 0.1 s of audio per 0.25 s: the host runs dry in between
        _, err = proc.communicate(timeout=30)
        err = err.decode()
        self.assertEqual(proc.returncode, 0, err)
        self.assertRegex(err, r"^orvane-host: \d+ input underruns")


class Failures(HostCase):
    """Every failure is one line on stderr with its documented exit status, and leaves no
    half-written file behind."""

    def test_bad_options_exit_2_before_loading(self):
        for args, text in [(["--bogus"], "unknown option --bogus"),
                           (["--rate", "x"], "--rate needs a whole number"),
                           (["--channels", "6"], "--channels needs a whole number from 1 to 2"),
                           (["--loop"], "--loop needs --input FILE"),
                           (["--block"], "--block needs a value")]:
            with self.subTest(args=args):
                self.assertOneLineError(self.host(*args, bundle=False), 2, text)

    def test_bad_input_files_exit_2(self):
        with open(self.path("bad.wav"), "wb") as f:
            f.write(b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00")
        with open(self.path("eight.wav"), "wb") as f:
            fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
            f.write(b"RIFF" + struct.pack("<I", 4 + 24 + 10) + b"WAVEfmt " +
                    struct.pack("<I", 16) + fmt + b"data\x02\x00\x00\x00\x80\x80")
        for name, text in [("bad.wav", "truncated"), ("eight.wav", "unsupported format"),
                           ("missing.wav", "cannot open")]:
            with self.subTest(name=name):
                result = self.host("--input", self.path(name), "--output", self.path("out.wav"))
                self.assertOneLineError(result, 2, text)
                self.assertFalse(os.path.exists(self.path("out.wav")))

    def test_bad_state_and_params_exit_2(self):
        with open(self.path("junk.state"), "wb") as f:
            f.write(b"not a state chunk")
        for args, text in [(["--state", self.path("none.state")], "cannot use the state file: cannot open"),
                           (["--state", self.path("junk.state")], "is not an Orvane state"),
                           (["--state", self.dir], "Is a directory"),
                           (["--param", "No Such=1"], "no parameter named \"No Such\""),
                           (["--param", "SRT port=70000"] if ARGS.kind == "real" else
                            ["--param", "Gain=13"], "is not a value of"),
                           (["--param", "SRT mode=Sideways"] if ARGS.kind == "real" else
                            ["--param", "Mode=Sideways"], "is not a value of")]:
            with self.subTest(args=args):
                self.assertOneLineError(self.host(*args, "--duration", "0.1"), 2, text)

    def test_missing_bundle_exits_3(self):
        result = self.host("--bundle", self.path("nowhere.component"), bundle=False)
        self.assertOneLineError(result, 3, "cannot load the plug-in")

    def test_render_failure_exits_3_and_still_closes(self):
        if ARGS.kind != "fake":
            self.skipTest("needs the test bundle")
        env = dict(self.env, FAKE_PLUGIN_FAIL_RENDER="5")
        result = self.host("--offline", "--duration", "1", "--output", self.path("out.wav"),
                           "--save-state", self.path("s.state"), env=env)
        self.assertOneLineError(result, 3, "failed to render")
        log = self.plugin_log()
        self.assertEqual(log["uninitializes"], "1")
        self.assertEqual(log["closedInitialized"], "0")
        self.assertTrue(os.path.exists(self.path("s.state")))
        _, data = wav_data(self.path("out.wav"))
        self.assertEqual(len(data), 4 * 512 * 2 * 4, "the audio before the failure is kept")

    def test_a_failed_write_exits_1(self):
        result = self.host("--duration", "0.1", "--output", "/dev/full")
        self.assertOneLineError(result, 1, "cannot write /dev/full: No space left on device")


class Versions(HostCase):
    def test_version_names_the_host_and_the_plugin_it_loads(self):
        result = self.host("--version")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        host = re.fullmatch(r"orvane-host (\d+\.\d+\.\d+)", lines[0])
        plugin = re.fullmatch(r"Orvane (\d+\.\d+\.\d+)", lines[1])
        self.assertTrue(host and plugin, lines)
        if ARGS.kind == "fake":
            self.assertEqual(plugin.group(1), "1.2.3", "the version the bundle reports")
        else:
            self.assertEqual(plugin.group(1), host.group(1), "built together, one version")
        result = self.host("--version", "--bundle", self.path("nowhere.component"), bundle=False)
        self.assertOneLineError(result, 2, "cannot load the plug-in")
        self.assertEqual(result.stdout, b"")

    def test_h_is_help(self):
        short, long = self.host("-h", bundle=False), self.host("--help", bundle=False)
        self.assertEqual(short.returncode, 0, short.stderr.decode())
        self.assertEqual(short.stdout, long.stdout)
        self.assertIn(b"--version", short.stdout)


class StateAndParameters(HostCase):
    def names(self):
        if ARGS.kind == "real":
            return ("SRT mode", "Listener", "SRT latency", "350", "NDI level", "-60")
        return ("Mode", "Listener", "Gain", "-6", "Switch", "off")

    def list_params(self, *extra):
        result = self.host("--list-params", *extra)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode().splitlines()

    def test_list_params(self):
        lines = self.list_params()
        if ARGS.kind == "real":
            self.assertEqual(len(lines), 12, lines)
            text = "\n".join(lines)
            self.assertIn("40 ms \u00b7 1920", text)
            self.assertIn("auto 192 kbps", text)
            self.assertIn("Caller | Listener", text)
            self.assertIn("40 ms \u00b7 1764", "\n".join(self.list_params("--rate", "44100")))
        else:
            self.assertEqual(len(lines), 3, lines)
            self.assertRegex(lines[0], r"^ 0  Gain\s+0\s+0\.0 dB$")
            self.assertRegex(lines[1], r"^ 1  Mode\s+0\s+Caller  \[Caller \| Listener\]$")

    def test_params_take_the_texts_the_host_shows(self):
        """--param takes a value as --list-params and the error list show it: a step's display
        text, a value with its unit, a display text with or without the unit, in any case."""
        if ARGS.kind != "real":
            self.skipTest("needs the Orvane parameters")
        for text, name, value in [("SRT bitrate=96 kbps", "SRT bitrate", "1"),
                                  ("SRT bitrate=auto 192 kbps", "SRT bitrate", "0"),
                                  ("SRT bitrate=160", "SRT bitrate", "3"),
                                  ("SRT bitrate=4", "SRT bitrate", "4"),
                                  ("SRT latency=200 ms", "SRT latency", "200"),
                                  ("SRT latency=350ms", "SRT latency", "350"),
                                  ("SRT latency=500", "SRT latency", "500"),
                                  ("NDI level=-6 dB", "NDI level", "-6"),
                                  ("NDI level=-inf dB", "NDI level", "-60"),
                                  ("NDI buffer=100 ms \u00b7 4800", "NDI buffer", "100"),
                                  ("NDI buffer=100 MS \u00b7 4800 smp", "NDI buffer", "100"),
                                  ("SRT mode=listener", "SRT mode", "1"),
                                  ("NDI=Off", "NDI", "0")]:
            with self.subTest(param=text):
                lines = self.list_params("--param", text)
                line = next(l for l in lines if l[4:].startswith(name + " "))
                self.assertEqual(line[4:].split("  ")[0].strip(), name)
                self.assertEqual(line[4 + 12 + 2:].split()[0], value, line)
        for text in ["SRT latency=9000 ms", "SRT latency=200 kbps", "NDI buffer=100 ms \u00b7 4000",
                     "SRT bitrate=97 kbps"]:
            with self.subTest(param=text):
                self.assertOneLineError(self.host("--list-params", "--param", text), 2,
                                        "is not a value of")

    def test_params_by_text_and_number_survive_a_state_round_trip(self):
        mode, mode_value, number_param, number, switch, switch_value = self.names()
        result = self.host("--duration", "0.05", "--param", mode + "=" + mode_value,
                           "--param", number_param + "=" + number,
                           "--param", switch + "=" + switch_value,
                           "--save-state", self.path("a.state"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        defaults = self.list_params()
        restored = self.list_params("--state", self.path("a.state"))
        self.assertNotEqual(defaults, restored)
        text = "\n".join(restored)
        for name, value in ((mode, mode_value), (number_param, number)):
            line = next(l for l in restored if l[4:].startswith(name + " "))
            self.assertIn(value, line, text)
        # The restored state is written back unchanged.
        result = self.host("--duration", "0.05", "--state", self.path("a.state"),
                           "--save-state", self.path("b.state"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(self.path("a.state"), "rb") as a, open(self.path("b.state"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_sigint_closes_cleanly(self):
        proc = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, "--output",
                                 self.path("out.wav"), "--save-state", self.path("s.state"),
                                 "--param", self.names()[0] + "=" + self.names()[1]],
                                stderr=subprocess.PIPE, env=self.env)
        self.wait_for_output(48000 * 8 * 0.5)
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=30)
        err = err.decode()
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(err, "")
        self.assertGreater(os.path.getsize(self.path("s.state")), 0)
        fmt, data = wav_data(self.path("out.wav"))
        self.assertEqual(fmt[1:3], (2, 48000))
        self.assertGreater(len(data), 48000 * 8 * 0.5)
        if ARGS.kind == "fake":
            log = self.plugin_log()
            self.assertGreater(int(log["idles"]), 20, "idle every 20 ms")
            self.assertEqual(log["closedInitialized"], "0", "Uninitialize comes before Close")
        # The state holds the parameter set on the command line.
        restored = self.list_params("--state", self.path("s.state"))
        line = next(l for l in restored if l[4:].startswith(self.names()[0] + " "))
        self.assertIn(self.names()[1], line)


# The signals the endings are tried with, each as the host would find it in a fresh shell.
HANDED_ON_SIGNALS = (signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGINT,
                     signal.SIGTERM)


class Endings(HostCase):
    """However the host ends, it leaves no temporary file behind: a signal that stops it closes
    the run cleanly, one that ends it at once keeps what was there before, and a folder renamed
    during the run still gets its file."""

    def start(self, *args, ignored=(), stdin=None):
        def prepare():
            # SIGQUIT would leave a core file where the system makes one.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            # The host keeps ignored what it starts with ignored: what this suite was started
            # with (under nohup, as a background job) is not handed on.
            for sig in HANDED_ON_SIGNALS:
                signal.signal(sig, signal.SIG_DFL)
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)
        proc = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, *args],
                                stdin=stdin, stderr=subprocess.PIPE, env=self.env,
                                preexec_fn=prepare)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def wait_until_caught(self, proc, sig, timeout=30):
        """Waits until the host has its handler for sig, so that the signal reaches the run."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and proc.poll() is None:
            with open("/proc/%d/status" % proc.pid) as f:
                caught = next(int(line.split()[1], 16) for line in f
                              if line.startswith("SigCgt:"))
            if caught >> (sig - 1) & 1:
                return
            time.sleep(0.01)
        self.fail("the host never took %s" % sig.name)

    def test_each_signal(self):
        # A signal that stops the run writes the output and the state whole, with status 0.
        stops = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
        # One that ends the host at once (as a second stop does) keeps the files before it.
        ends = [signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM]
        for sig in stops + ends:
            with self.subTest(signal=sig.name):
                for name, content in (("out.wav", b"the first take"), ("s.state", b"old")):
                    with open(self.path(name), "wb") as f:
                        f.write(content)
                proc = self.start("--output", self.path("out.wav"), "--save-state",
                                  self.path("s.state"))
                self.wait_for_output(48000 * 8 * 0.2)
                proc.send_signal(sig)
                _, err = proc.communicate(timeout=30)
                err = err.decode()
                self.assertEqual(self.temporaries(), [])
                with open(self.path("s.state"), "rb") as f:
                    state = f.read()
                if sig in stops:
                    self.assertEqual(proc.returncode, 0, err)
                    self.assertEqual(err, "")
                    _, data = wav_data(self.path("out.wav"))
                    self.assertGreaterEqual(len(data), 48000 * 8 * 0.2)
                    self.assertNotEqual(state, b"old")
                else:
                    self.assertEqual(proc.returncode, -sig, err)
                    with open(self.path("out.wav"), "rb") as f:
                        self.assertEqual(f.read(), b"the first take")
                    self.assertEqual(state, b"old")

    def test_an_interrupt_before_the_input_begins_ends_the_run_with_no_audio(self):
        """Ctrl-C while the host still waits for the first bytes of its standard input ends
        the run as at the input's end: an empty output and the state, written whole."""
        with open(self.path("s.state"), "wb") as f:
            f.write(b"old")
        proc = self.start("--input", "-", "--output", self.path("out.wav"), "--save-state",
                          self.path("s.state"), stdin=subprocess.PIPE)
        self.wait_until_caught(proc, signal.SIGINT)
        proc.send_signal(signal.SIGINT)
        # Standard input stays open (no end of the input) until the host has ended.
        proc.wait(timeout=30)
        err = proc.stderr.read().decode()
        proc.stdin.close()
        proc.stderr.close()
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(err, "")
        fmt, data = wav_data(self.path("out.wav"))
        self.assertEqual(fmt[1:3], (2, 48000))
        self.assertEqual(data, b"")
        with open(self.path("s.state"), "rb") as f:
            self.assertNotEqual(f.read(), b"old")
        self.assertEqual(self.temporaries(), [])

    def test_under_nohup_a_closed_terminal_is_outlived(self):
        """Started with SIGHUP ignored, as nohup starts it, the host keeps writing after one."""
        proc = self.start("--output", self.path("out.wav"), ignored=(signal.SIGHUP,))
        self.wait_for_output(48000 * 8 * 0.1)
        proc.send_signal(signal.SIGHUP)
        self.wait_for_output(48000 * 8 * 0.5)
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, err.decode())
        _, data = wav_data(self.path("out.wav"))
        self.assertGreaterEqual(len(data), 48000 * 8 * 0.5)
        self.assertEqual(self.temporaries(), [])

    def test_a_folder_renamed_during_the_run_gets_its_file(self):
        os.mkdir(self.path("take"))
        proc = self.start("--output", self.path("take/out.wav"),
                          "--save-state", self.path("take/s.state"))
        self.wait_for_output(48000 * 8 * 0.2, folder=self.path("take"))
        os.rename(self.path("take"), self.path("renamed"))
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, err.decode())
        self.assertFalse(os.path.exists(self.path("take")))
        fmt, data = wav_data(self.path("renamed/out.wav"))
        self.assertEqual(fmt[1:3], (2, 48000))
        self.assertGreaterEqual(len(data), 48000 * 8 * 0.2)
        with open(self.path("renamed/s.state"), "rb") as f:
            self.assertGreater(len(f.read()), 0)
        self.assertEqual(self.temporaries(), [])

    def test_the_longest_name_a_folder_takes_is_written(self):
        name = "n" * 246 + ".wav"  # 250 bytes: 255 is the most a name may have
        for option in ("--output", "--save-state"):
            with self.subTest(option=option):
                result = self.host("--duration", "0.05", option, self.path(name))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertGreater(os.path.getsize(self.path(name)), 0)
                os.remove(self.path(name))
        self.assertEqual(self.temporaries(), [])

    def test_a_reader_that_closes_the_pipe_ends_the_run_cleanly(self):
        """As `orvane-host --output /dev/stdout | head -c 100`: the host, writing in real time
        with no end set, ends as soon as its reader has gone, quietly and with status 0."""
        proc = subprocess.Popen([ARGS.host, "--bundle", ARGS.bundle, "--output", "/dev/stdout"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        head = proc.stdout.read(100)
        proc.stdout.close()
        _, err = proc.communicate(timeout=30)
        self.assertEqual(head[:4], b"RIFF")
        self.assertEqual(proc.returncode, 0, err.decode())
        self.assertEqual(err, b"")


class Senders(HostCase):
    def test_closes_cleanly_while_both_senders_run(self):
        """With NDI and an SRT listener running, closing the instance and unloading the bundle
        leaves no thread of it behind to crash the host."""
        if ARGS.kind != "real":
            self.skipTest("needs the plug-in")
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        result = self.host("--duration", "1.5", "--param", "SRT=on", "--param",
                           "SRT mode=Listener", "--param", "SRT codec=PCM", "--param",
                           "SRT port=%d" % port)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--kind", choices=("fake", "real"), required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
