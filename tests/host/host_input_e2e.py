#!/usr/bin/env python3
"""Drives the real orvane-host process with hostile and mistaken input: files that are not
regular files, files far too large, WAV rates outside the host's range, unwritable outputs and
refused states, each a one-line error in the user's words; and an interrupt during a long block.

    host_input_e2e.py --host PATH --bundle PATH --kind fake|real

The large files are sparse, made in the test's own temporary folder and removed after it.
"""
import os
import resource
import signal
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_e2e  # noqa: E402  (the host's e2e helpers)
from host_e2e import HostCase, wav_data  # noqa: E402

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
        for name, content in [("empty.state", b""), ("foreign.state", b"not a state chunk"),
                              ("damaged.state", STATE_TAG + b"\x02\x00\x00\x00\x00")]:
            with open(self.path(name), "wb") as f:
                f.write(content)
        for path, text in [
                ("/dev/zero",
                 "cannot use the state file: cannot read /dev/zero: not a regular file"),
                (fifo, "cannot use the state file: cannot read %s: not a regular file" % fifo),
                (big, "cannot use the state file: cannot read %s: larger than 1 MiB" % big),
                (over, "cannot use the state file: cannot read %s: larger than 1 MiB" % over),
                (self.path("empty.state"), "the state file %s is empty" % self.path("empty.state")),
                (self.path("foreign.state"),
                 "the state file %s is not an Orvane state" % self.path("foreign.state")),
                (self.path("damaged.state"),
                 "the state file %s is damaged" % self.path("damaged.state"))]:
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
        result = self.host("--state", self.path("cut.state"), "--duration", "0.05")
        if whole.startswith(STATE_TAG):
            self.assertOneLineError(result, 2, "the state file %s is damaged" %
                                    self.path("cut.state"))
        else:  # the test bundle's own chunk has another tag
            self.assertOneLineError(result, 2, "is not an Orvane state")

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

    def test_unwritable_output_is_named_as_given(self):
        for args in (["--output", self.path("no/dir/out.wav")],
                     ["--save-state", self.path("no/dir/s.state")]):
            with self.subTest(args=args):
                result = self.host("--duration", "0.05", *args)
                self.assertOneLineError(
                    result, 1, "cannot create %s: No such file or directory" % args[1])
                self.assertNotIn(".tmp-", result.stderr.decode())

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
        self.wait_for_output("out.wav", block_bytes)
        (partial,) = [n for n in os.listdir(self.dir) if n.startswith("out.wav.tmp-")]
        written = os.path.getsize(self.path(partial))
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


if __name__ == "__main__":
    host_e2e.main()
