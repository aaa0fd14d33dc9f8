#!/usr/bin/env python3
"""Drives the real orvane-host process with hostile and mistaken input: files that are not
regular files, files far too large, WAV rates outside the host's range, unwritable outputs and
refused states, each a one-line error in the user's words; and an interrupt during a long block.

    host_input_e2e.py --host PATH --bundle PATH --kind fake|real

The large files are sparse, made in the test's own temporary folder and removed after it.
"""
import os
import random
import resource
import signal
import socket
import stat
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_e2e  # noqa: E402  (the host's e2e helpers)
from host_e2e import HostCase, float_wav, wav_data  # noqa: E402

GIB = 1 << 30
# Room enough for the host and the plug-in's threads, and far too little for a 3 GB file.
ADDRESS_SPACE_LIMIT = 2 * GIB
STATE_TAG = struct.pack("<I", 0x54435631)  # the plug-in's state chunks begin with it


def wav_header(rate, channels, bits, data_size):
    """A plain PCM header whose data chunk declares data_size bytes."""
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, (rate * block) & 0xFFFFFFFF, block, bits)
    return (b"RIFF" + struct.pack("<I", (4 + 8 + len(fmt) + 8 + data_size) & 0xFFFFFFFF) +
            b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" +
            struct.pack("<I", data_size))


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


class HostileInput(HostCase):
    def sparse(self, name, size, head=b""):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(size)
        return path

    def test_state_files_that_are_not_states(self):
        """Each refused state file is named with the reason, before anything plays."""
        fifo = self.path("fifo.state")
        os.mkfifo(fifo)
        big = self.sparse("big.state", 3 * GIB)
        over = self.sparse("over.state", (1 << 20) + 1, STATE_TAG)
        # Files without the tag, which the plug-in would read as bare parameter values: a WAV
        # file, random bytes as long as twelve values and more, three bytes of the tag.
        foreign = {"foreign.state": b"not a state chunk", "short.state": STATE_TAG[:3],
                   "random.state": random.Random(180).randbytes(180)}
        float_wav(self.path("sound.wav"), 48000, 2, [0.5] * 960)
        for name, content in [("empty.state", b""),
                              ("damaged.state", STATE_TAG + b"\x02\x00\x00\x00\x00"),
                              *foreign.items()]:
            with open(self.path(name), "wb") as f:
                f.write(content)
        refused_foreign = [(self.path(name), "the state file %s is not an Orvane state" %
                            self.path(name)) for name in [*foreign, "sound.wav"]]
        for path, text in [
                ("/dev/zero",
                 "cannot use the state file: cannot read /dev/zero: not a regular file"),
                (fifo, "cannot use the state file: cannot read %s: not a regular file" % fifo),
                (big, "cannot use the state file: cannot read %s: larger than 1 MiB" % big),
                (over, "cannot use the state file: cannot read %s: larger than 1 MiB" % over),
                (self.path("empty.state"), "the state file %s is empty" % self.path("empty.state")),
                (self.path("damaged.state"),
                 "the state file %s is damaged" % self.path("damaged.state")),
                *refused_foreign]:
            with self.subTest(path=path):
                result = self.host("--state", path, "--duration", "0.1", "--output",
                                   self.path("out.wav"), timeout=60,
                                   preexec_fn=limit_address_space)
                self.assertOneLineError(result, 2, text)
                self.assertEqual(result.stderr.decode().strip(), "orvane-host: " + text)
                self.assertFalse(os.path.exists(self.path("out.wav")))

    def test_a_state_cut_short_is_damaged(self):
        result = self.host("--duration", "0.05", "--save-state", self.path("whole.state"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(self.path("whole.state"), "rb") as f:
            whole = f.read()
        with open(self.path("cut.state"), "wb") as f:
            f.write(whole[:len(whole) // 2])
        self.assertTrue(whole.startswith(STATE_TAG))
        result = self.host("--state", self.path("cut.state"), "--duration", "0.05")
        self.assertOneLineError(result, 2, "the state file %s is damaged" % self.path("cut.state"))

    def test_a_huge_sparse_wav_plays_without_being_held(self):
        """3 GB of audio is read as it plays, within an address space far smaller than it."""
        size = 3 * GIB
        path = self.sparse("huge.wav", size, wav_header(48000, 2, 16, size - 44))
        result = self.host("--input", path, "--offline", "--duration", "0.5", "--output",
                           self.path("out.wav"), timeout=120, preexec_fn=limit_address_space)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        fmt, data = wav_data(self.path("out.wav"))
        self.assertEqual(fmt[1:3], (2, 48000))
        self.assertEqual(data, bytes(24000 * 2 * 4), "half a second of the file's silence")

    def test_input_that_is_not_a_regular_file(self):
        fifo = self.path("fifo.wav")
        os.mkfifo(fifo)
        for path, text in [(fifo, "cannot read %s: not a regular file" % fifo),
                           ("/dev/zero", "cannot read /dev/zero: not a regular file")]:
            with self.subTest(path=path):
                self.assertOneLineError(self.host("--input", path, "--duration", "0.1",
                                                  timeout=60), 2, text)

    def test_wav_rates_outside_the_hosts_range_exit_2(self):
        for rate in (1, 7999, 384001, 0xFFFFFFFF):
            with self.subTest(rate=rate):
                path = self.path("rate.wav")
                with open(path, "wb") as f:
                    f.write(wav_header(rate, 1, 16, 4) + b"\x01\x00\x02\x00")
                result = self.host("--input", path, "--output", self.path("out.wav"),
                                   timeout=60)
                self.assertOneLineError(result, 2, "%s: unsupported sample rate %d Hz "
                                        "(8000 to 384000 supported)" % (path, rate))
                self.assertFalse(os.path.exists(self.path("out.wav")))

    def test_a_file_no_folder_takes_is_refused_before_anything_plays(self):
        """A missing folder, a file in a file's place and a name too long are refused with the
        path as given, before the plug-in is loaded: with ten minutes to play, the refusal
        comes at once (within the call's deadline) and nothing is written."""
        with open(self.path("plain"), "wb") as f:
            f.write(b"a file")
        too_long = self.path("n" * 256)
        for option in ("--output", "--save-state"):
            for path, reason in [
                    (self.path("no/dir/f"), "folder %s: No such file or directory" %
                     self.path("no/dir")),
                    (self.path("plain/f"), "Not a directory"),
                    (too_long, "File name too long")]:
                with self.subTest(option=option, path=path[-20:]):
                    result = self.host("--duration", "600", option, path, timeout=60)
                    self.assertOneLineError(result, 2, "cannot write %s: %s" % (path, reason))
                    self.assertNotIn(host_e2e.TEMPORARY, result.stderr.decode())
                    self.assertFalse(os.path.exists(self.path("plugin.log")), "the plug-in ran")
        self.assertEqual(sorted(os.listdir(self.dir)), ["data", "plain"])

    def test_passphrase_files_the_plugin_would_refuse_exit_2(self):
        """A passphrase SRT cannot take is refused before the plug-in is loaded, rather than
        run with the SRT output idle; a NUL byte would cut it short in a saved state."""
        for content, text in [(b"123456789\n", "The passphrase must be 10 to 79 characters long."),
                              (b"x" * 80, "The passphrase must be 10 to 79 characters long."),
                              (b"correct\0horse battery\n", "holds a NUL byte")]:
            with self.subTest(content=content):
                with open(self.path("pass"), "wb") as f:
                    f.write(content)
                result = self.host("--srt-passphrase-file", self.path("pass"), "--duration",
                                   "0.05", "--save-state", self.path("s.state"))
                self.assertOneLineError(result, 2, "--srt-passphrase-file: ")
                self.assertIn(text, result.stderr.decode())
                self.assertFalse(os.path.exists(self.path("s.state")))
                self.assertFalse(os.path.exists(self.path("plugin.log")), "the plug-in ran")

    def test_sigint_during_a_long_block_ends_the_host_promptly(self):
        """At 8000 Hz in the largest blocks the plug-in takes, each block lasts one or two
        seconds; an interrupt in the middle of one ends the host without waiting for the block's
        time to pass."""
        args = host_e2e.ARGS
        block = 16384 if args.kind == "real" else 8192  # the test bundle takes no more
        proc = subprocess.Popen([args.host, "--bundle", args.bundle, "--rate", "8000", "--block",
                                 str(block), "--output", self.path("out.wav")],
                                stderr=subprocess.PIPE, env=self.env)
        # The first block is out: the render thread is waiting for the second one's time.
        block_bytes = block * 2 * 4
        partial = self.wait_for_output(block_bytes)
        written = os.path.getsize(partial)
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err.decode())
        self.assertEqual(err, b"")
        fmt, data = wav_data(self.path("out.wav"))
        self.assertEqual(fmt[1:3], (2, 8000))
        self.assertGreaterEqual(len(data), block_bytes)
        # A host that waited for the block's time to pass would have rendered it as well.
        self.assertLess(len(data), written + block_bytes // 2,
                        "the host rendered another block after the interrupt")


class OutputTargets(HostCase):
    """--output and --save-state at every kind of path: a file is replaced, a link stays a link
    while the file it names is replaced, a FIFO or a device is written straight into, anything
    else is refused before the plug-in is even loaded; no temporary file is ever left."""

    def test_each_kind_of_target(self):
        os.mkdir(self.path("folder"))
        os.mkdir(self.path("elsewhere"))
        unix = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(unix.close)
        unix.bind(self.path("socket"))
        refusals = [("folder", "Is a directory"),
                    ("socket", "not a regular file, a FIFO or a character device")]
        for option in ("--output", "--save-state"):
            for name, reason in refusals:
                with self.subTest(option=option, target=name):
                    if os.path.exists(self.path("plugin.log")):
                        os.remove(self.path("plugin.log"))
                    result = self.host("--duration", "0.05", option, self.path(name))
                    self.assertOneLineError(result, 2, "cannot write %s: %s" %
                                            (self.path(name), reason))
                    self.assertFalse(os.path.exists(self.path("plugin.log")), "the plug-in ran")
            with self.subTest(option=option, target="links"):
                real = self.path("elsewhere/real")
                with open(real, "wb") as f:
                    f.write(b"the first take")
                os.symlink("elsewhere/real", self.path("link"))
                os.symlink("elsewhere/future", self.path("dangling"))
                result = self.host("--duration", "0.05", option, self.path("link"))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                result = self.host("--duration", "0.05", option, self.path("dangling"))
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                for link, named in (("link", "real"), ("dangling", "future")):
                    self.assertEqual(os.readlink(self.path(link)), "elsewhere/" + named)
                    with open(self.path("elsewhere/" + named), "rb") as f:
                        head = f.read(4)
                    if option == "--output":
                        self.assertEqual(head, b"RIFF")
                    else:
                        self.assertNotEqual(head, b"the ")
                for n in ("link", "dangling", "elsewhere/real", "elsewhere/future"):
                    os.remove(self.path(n))
            with self.subTest(option=option, target="/dev/null"):
                result = self.host("--duration", "0.05", option, "/dev/null")
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(result.stderr, b"")
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
            self.assertEqual(self.temporaries(), [])
        self.assertTrue(os.path.isdir(self.path("folder")))
        self.assertTrue(stat.S_ISSOCK(os.lstat(self.path("socket")).st_mode))

    def test_a_fifo_carries_the_audio_to_ffmpeg(self):
        """Another program reads the output from a FIFO as it is made: ffmpeg decodes every
        sample of it, and the FIFO is still a FIFO."""
        fifo = self.path("out.fifo")
        os.mkfifo(fifo)
        data = host_e2e.float_wav(self.path("in.wav"), 48000, 2,
                                  host_e2e.test_samples(48000, 2, 0.5))
        reader = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-f", "wav", "-i", fifo,
                                   "-f", "f32le", "-c:a", "pcm_f32le", "-"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            result = self.host("--input", self.path("in.wav"), "--offline", "--output", fifo)
            out, err = reader.communicate(timeout=60)
        finally:
            if reader.poll() is None:
                reader.kill()
                reader.communicate()
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(reader.returncode, 0, err.decode())
        self.assertEqual(len(out), len(data))
        self.assertTrue(out == data, "ffmpeg read other audio from the FIFO")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertEqual(self.temporaries(), [])
        # Standard output, a pipe here, is reached through /dev/stdout's links.
        result = self.host("--input", self.path("in.wav"), "--offline", "--output",
                           "/dev/stdout")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout[:8], b"RIFF\xff\xff\xff\xff")
        self.assertTrue(result.stdout[-len(data):] == data, "other audio on standard output")

    def test_the_state_is_for_its_owner_alone(self):
        """The state holds the passphrase: new or replacing a file others could read, and
        under any umask, it is written 0600."""
        old = self.path("old.state")
        for umask in (0o022, 0o000):
            for name in ("new.state", "old.state"):
                with self.subTest(umask=oct(umask), name=name):
                    if os.path.exists(self.path("new.state")):
                        os.remove(self.path("new.state"))
                    with open(old, "wb") as f:
                        f.write(b"an old state")
                    os.chmod(old, 0o644)
                    result = self.host("--duration", "0.05", "--save-state", self.path(name),
                                       preexec_fn=lambda: os.umask(umask))
                    self.assertEqual(result.returncode, 0, result.stderr.decode())
                    self.assertEqual(stat.S_IMODE(os.stat(self.path(name)).st_mode), 0o600)
        self.assertEqual(self.temporaries(), [])


class StandardStreams(HostCase):
    """Standard input and output as ffmpeg's pipes use them, and what the host refuses to take
    from the command line or to show on a terminal."""

    def command(self, *args):
        """The host's command line, runnable from any folder."""
        return [os.path.abspath(host_e2e.ARGS.host), "--bundle",
                os.path.abspath(host_e2e.ARGS.bundle)] + list(args)

    def test_a_wav_piped_from_ffmpeg_plays_as_its_file_would(self):
        """Whatever the WAV's format, rate and channels, and with the sizes ffmpeg cannot fill in
        a pipe, it plays the same as from a file: every sample, finite."""
        for codec, rate, channels in [("pcm_s16le", 48000, 2), ("pcm_s24le", 44100, 1),
                                      ("pcm_s32le", 48000, 1), ("pcm_f32le", 96000, 2),
                                      ("pcm_f64le", 48000, 2)]:
            with self.subTest(codec=codec, rate=rate, channels=channels):
                make = ["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=%d" % rate, "-ac", str(channels), "-t",
                        "0.5", "-c:a", codec, "-f", "wav"]
                subprocess.run(make + ["-y", self.path("in.wav")], check=True)
                played = self.host("--input", self.path("in.wav"), "--offline", "--output",
                                   self.path("file.wav"))
                self.assertEqual(played.returncode, 0, played.stderr.decode())
                ffmpeg = subprocess.Popen(make + ["-"], stdout=subprocess.PIPE)
                try:
                    piped = subprocess.run(
                        self.command("--input", "-", "--offline", "--output",
                                     self.path("pipe.wav")),
                        stdin=ffmpeg.stdout, capture_output=True, timeout=60, env=self.env)
                finally:
                    ffmpeg.stdout.close()
                    ffmpeg.wait(timeout=60)
                self.assertEqual(piped.returncode, 0, piped.stderr.decode())
                self.assertEqual(piped.stderr, b"")
                fmt, data = wav_data(self.path("pipe.wav"))
                self.assertEqual(fmt[1:3], (channels, rate))
                self.assertEqual(len(data), int(rate * 0.5) * channels * 4)
                self.assertTrue(data == wav_data(self.path("file.wav"))[1], "other audio")
                samples = struct.unpack("<%df" % (len(data) // 4), data)
                self.assertTrue(all(abs(v) <= 1 for v in samples), max(map(abs, samples)))
                self.assertGreater(max(samples), 0.08, "the tone is there")

    def test_output_dash_is_standard_output(self):
        """"-" is standard output: a pipe, or a file the shell opened, written straight into
        with the sizes left unknown; never a terminal, and never a file named "-"."""
        data = float_wav(self.path("in.wav"), 48000, 2, [0.25, -0.25] * 4800)
        args = ["--input", self.path("in.wav"), "--offline", "--output", "-"]
        result = subprocess.run(self.command(*args),
                                capture_output=True, timeout=60, env=self.env, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout[:8], b"RIFF\xff\xff\xff\xff")
        self.assertTrue(result.stdout[-len(data):] == data, "other audio on standard output")
        with open(self.path("redirected.wav"), "wb") as out:
            out.write(b"ahead")  # what the shell's earlier commands wrote stays
            out.flush()
            result = subprocess.run(self.command(*args), stdout=out, stderr=subprocess.PIPE,
                                    timeout=60, env=self.env, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        with open(self.path("redirected.wav"), "rb") as f:
            written = f.read()
        self.assertEqual(written[:13], b"aheadRIFF\xff\xff\xff\xff")
        self.assertTrue(written[-len(data):] == data)
        self.assertEqual(decoded_f32_from(self.path("redirected.wav"), 5), data)
        # A standard output closed (`>&-`) would be the descriptor of the next file the host
        # opens, which would get the audio or the state.
        main, terminal = os.openpty()
        self.addCleanup(os.close, main)
        self.addCleanup(os.close, terminal)
        with open(self.path("read-only"), "wb"):
            pass
        read_only = open(self.path("read-only"), "rb")
        self.addCleanup(read_only.close)
        for what, stdout, closed, reason in [
                ("a terminal", terminal, False, "it is a terminal"),
                ("closed", None, True, "it is closed"),
                ("open for reading only", read_only, False, "it is open for reading only")]:
            for option in ("--output", "--save-state"):
                with self.subTest(stdout=what, option=option):
                    if os.path.exists(self.path("plugin.log")):
                        os.remove(self.path("plugin.log"))
                    result = subprocess.run(
                        self.command("--duration", "0.05", option, "-"),
                        stdout=stdout, stderr=subprocess.PIPE, timeout=60, env=self.env,
                        cwd=self.dir, preexec_fn=(lambda: os.close(1)) if closed else None)
                    self.assertOneLineError(result, 2, "cannot write standard output: " + reason)
                    self.assertFalse(os.path.exists(self.path("plugin.log")), "the plug-in ran")
        self.assertFalse(os.path.exists(self.path("-")))
        with open(self.path("read-only"), "rb") as f:
            self.assertEqual(f.read(), b"")

    def test_one_file_is_not_both_the_output_and_the_state(self):
        """Two names of one file would put the state after the audio into one pipe, or over it
        in one file: refused before anything plays, and what was there stays."""
        redirected = self.path("redirected")
        for output, state, into_file in [("-", "/dev/stdout", False), ("/dev/stdout", "-", False),
                                         ("-", redirected, True), (redirected, "-", True),
                                         (redirected, "./redirected", False)]:
            with self.subTest(output=output, state=state):
                with open(redirected, "wb") as f:
                    f.write(b"the first take")
                out = open(redirected, "ab") if into_file else subprocess.PIPE
                try:
                    result = subprocess.run(
                        self.command("--duration", "0.05", "--output", output, "--save-state",
                                     state),
                        stdout=out, stderr=subprocess.PIPE, timeout=60, env=self.env,
                        cwd=self.dir)
                finally:
                    if into_file:
                        out.close()
                self.assertOneLineError(result, 2, "--output %s and --save-state %s cannot both "
                                        "write to one file" % (output, state))
                if not into_file:
                    self.assertEqual(result.stdout, b"")
                with open(redirected, "rb") as f:
                    self.assertEqual(f.read(), b"the first take")
                self.assertFalse(os.path.exists(self.path("plugin.log")), "the plug-in ran")
        self.assertEqual(self.temporaries(), [])

    def test_a_passphrase_in_the_srt_host_is_refused(self):
        for host in ["srt://127.0.0.1:9000?passphrase=ArgvSecret123",
                     "srt://127.0.0.1:9000?passphrase=short",
                     "SRT://127.0.0.1:9000?streamid=x&PASS%50HRASE=ArgvSecret123"]:
            with self.subTest(host=host):
                result = self.host("--srt-host", host, "--duration", "0.05", "--output",
                                   self.path("out.wav"))
                self.assertOneLineError(result, 2, "--srt-passphrase-file")
                self.assertNotIn("ArgvSecret123", result.stderr.decode())
                self.assertFalse(os.path.exists(self.path("out.wav")))

    def test_bytes_from_outside_reach_the_terminal_escaped(self):
        fmt = struct.pack("<HHIIHH", 1, 2, 48000, 192000, 4, 16)
        for name, chunk_id, shown in [("esc.wav", b"\x1b[2J", "\\x1b[2J"),
                                      ("nul.wav", b"a\x00b\x07", "a\\x00b\\x07"),
                                      ("e\x1b]0;x\x07.wav", b"LIST", "LIST")]:
            with self.subTest(name=name):
                path = self.path(name)
                with open(path, "wb") as f:
                    f.write(b"RIFF" + struct.pack("<I", 100) + b"WAVE" + b"fmt " +
                            struct.pack("<I", 16) + fmt + chunk_id + struct.pack("<I", 1000))
                result = self.host("--input", path, "--duration", "0.05")
                shown_path = path.replace("\x1b", "\\x1b").replace("\x07", "\\x07")
                self.assertOneLineError(result, 2, "%s: truncated (the %s chunk ends early)" %
                                        (shown_path, shown))
                self.assertFalse(any(b < 0x20 for b in result.stderr[:-1]), result.stderr)


def decoded_f32_from(path, offset):
    """The audio ffmpeg decodes from a WAV stream that begins offset bytes into a file."""
    with open(path, "rb") as f:
        f.seek(offset)
        result = subprocess.run(["ffmpeg", "-v", "error", "-f", "wav", "-i", "-", "-f", "f32le",
                                 "-c:a", "pcm_f32le", "-"], stdin=f, capture_output=True,
                                check=True)
    return result.stdout


if __name__ == "__main__":
    host_e2e.main()
