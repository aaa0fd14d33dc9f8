#!/usr/bin/env python3
"""Drives the real orvane-host with the NDI output on and compares the audio that reached the
stand-in NDI runtime (its capture file) with the host's input: after the buffer's silence, the same
samples, bit for bit.

    ndi_e2e.py --host PATH --bundle PATH --source-dir PATH
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None
BLOCKS_PER_SECOND = 100
# Audio lost at the ends: what the host wrote before the sender's first turn, and what was still
# buffered when the host closed after the file's end.
MAX_LOST_SECONDS = 0.6


def decoded_f32(path, channels):
    """The audio of a WAV file as ffmpeg, an independent reader, decodes it."""
    result = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-ac",
         str(channels), "-"], capture_output=True, check=True)
    return result.stdout


class NdiEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ndi-e2e-")
        self.env = dict(os.environ)
        self.env["TELMARRO_UPDATES_URL"] = "http://127.0.0.1:9/updates.json"
        self.env["TELMARRO_DATA_DIR"] = os.path.join(self.dir, "data")
        self.env["XDG_DATA_HOME"] = os.path.join(self.dir, "xdg")
        self.env["NDI_RUNTIME_CAPTURE"] = os.path.join(self.dir, "capture.wav")
        self.env.pop("NDI_RUNTIME_FAIL", None)
        os.makedirs(self.env["TELMARRO_DATA_DIR"])

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def send(self, rate, channels, seconds, buffer_ms, block):
        rng = random.Random(rate * 10 + channels)
        # Distinct values, so that a frame's place in the input is unambiguous.
        samples = [rng.uniform(-0.99, 0.99) for _ in range(int(rate * seconds) * channels)]
        source = os.path.join(self.dir, "in.wav")
        float_wav(source, rate, channels, samples)
        result = subprocess.run(
            [ARGS.host, "--bundle", ARGS.bundle, "--input", source, "--param", "NDI=on",
             "--param", "NDI buffer=%d" % buffer_ms, "--block", str(block)], env=self.env,
            capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        return struct.unpack("<%df" % len(samples), struct.pack("<%df" % len(samples), *samples))

    def check(self, rate, channels, seconds, buffer_ms, block=512):
        sent = self.send(rate, channels, seconds, buffer_ms, block)
        capture = self.env["NDI_RUNTIME_CAPTURE"]
        fmt, data = wav_data(capture)
        self.assertEqual(fmt, (3, channels, rate, rate * channels * 4, channels * 4, 32))
        self.assertEqual(decoded_f32(capture, channels), data, "ffmpeg reads the same samples")
        got = struct.unpack("<%df" % (len(data) // 4), data)
        frames = len(got) // channels
        sent_frames = len(sent) // channels

        lead = 0
        while lead < frames and got[lead * channels] == 0.0:
            lead += 1
        self.assertLess(lead, frames, "no audio reached the runtime")
        # The sender hands out silence until its buffer holds the delay and one block.
        self.assertGreaterEqual(lead, round(rate / BLOCKS_PER_SECOND))

        # A sender thread held up by a loaded machine may run dry and hand out silence for a while;
        # the audio then goes on where it stopped. Without those silent frames the capture is one
        # stretch of the input. (The input holds no exact zeros.)
        audio = [got[i * channels:(i + 1) * channels] for i in range(lead, frames)]
        gaps = sum(1 for f in audio if f[0] == 0.0)
        audio = [f for f in audio if f[0] != 0.0]
        starts = [i for i in range(sent_frames)
                  if tuple(sent[i * channels:(i + 1) * channels]) == tuple(audio[0])]
        self.assertEqual(len(starts), 1, "the first captured frame is one frame of the input")
        start = starts[0]
        count = len(audio)
        detail = "lead %d, start %d, %d frames, %d silent frames between" % (lead, start, count,
                                                                              gaps)
        self.assertLessEqual(start + count, sent_frames, detail)
        # Each end may lose one more host block.
        self.assertGreater(count, sent_frames - MAX_LOST_SECONDS * rate - 2 * block, detail)
        mismatch = next((i for i in range(count)
                         if tuple(audio[i]) != tuple(sent[(start + i) * channels:
                                                          (start + i + 1) * channels])), None)
        self.assertIsNone(mismatch, "captured frame %s differs from the input; %s" % (mismatch,
                                                                                      detail))

    def test_stereo_at_48k(self):
        self.check(48000, 2, 2.0, 200)

    def test_mono_at_44k1(self):
        self.check(44100, 1, 1.5, 100)

    def test_mono_in_long_blocks_is_mono_from_the_first_frame(self):
        """The first block reaches the sender long after it started: it must have started with
        the track's one channel already."""
        self.check(48000, 1, 2.0, 300, block=8192)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--source-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.join(ARGS.source_dir, "tests", "host"))
    global float_wav, wav_data
    from host_e2e import float_wav, wav_data
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
