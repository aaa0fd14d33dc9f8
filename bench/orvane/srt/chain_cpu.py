#!/usr/bin/env python3
"""CPU time of the SRT muxer chain against ffmpeg doing the same job as whole processes: the
same raw 44.1 kHz stereo float file to an MPEG-TS file, once as 302M PCM at 48 kHz (resampled)
and once as AAC-LC at 128 kbit/s. Each tool runs on a long file and on a 1 s file (user + system
CPU seconds, best of a few rounds, taken alternately). Prints the whole-process ratio on the long
file and the ratio of CPU per second of audio (long minus short, over the extra seconds), which
leaves out each program's start-up (loading libavcodec and its dependencies costs ours about
0.15 s and ffmpeg about 0.4 s).

usage: chain_cpu.py [BUILD_DIR] [SECONDS]"""
import os
import statistics
import subprocess
import sys
import tempfile

RATE = 44100
ROUNDS = 7


def cpu_seconds(command):
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = sys.argv[2] if len(sys.argv) > 2 else "120"
    tool = os.path.join(build, "bench", "orvane", "srt", "orvane-chain-ts")
    with tempfile.TemporaryDirectory(prefix="orvane-chain-cpu-") as work:
        inputs = {}
        for label, length in (("long", seconds), ("short", "1")):
            inputs[label] = os.path.join(work, label + ".f32")
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "aevalsrc=0.4*sin(2*PI*997*t)+0.05*(random(0)-0.5)|"
                            "0.4*sin(2*PI*440*t)+0.05*(random(1)-0.5):s=%d" % RATE,
                            "-t", length, "-f", "f32le", inputs[label]], check=True)
        out = os.path.join(work, "out.ts")

        def ours(codec, raw):
            return [tool, "--rate", str(RATE), "--channels", "2", "--codec", codec,
                    "--kbps", "128", raw, out]

        def ffmpeg(codec_args, raw):
            return (["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "f32le", "-ar", str(RATE),
                     "-ac", "2", "-i", raw] + codec_args + ["-f", "mpegts", out])

        jobs = [
            ("PCM (302M, 48 kHz)", "pcm", ["-ar", "48000", "-c:a", "s302m", "-strict", "-2"], 0.5),
            ("AAC-LC 128 kbit/s (44.1 kHz)", "aac", ["-c:a", "aac", "-b:a", "128k"], 1.0),
        ]
        extra = float(seconds) - 1.0
        print("44.1 kHz stereo float audio to MPEG-TS; CPU seconds, median of %d rounds" % ROUNDS)
        for name, codec, codec_args, goal in jobs:
            runs = {}
            for _ in range(ROUNDS):
                for label, raw in inputs.items():
                    for tool_name, command in (("ours", ours(codec, raw)),
                                               ("ffmpeg", ffmpeg(codec_args, raw))):
                        runs.setdefault((tool_name, label), []).append(cpu_seconds(command))
            med = {key: statistics.median(values) for key, values in runs.items()}
            per_second = {t: (med[(t, "long")] - med[(t, "short")]) / extra
                          for t in ("ours", "ffmpeg")}
            ratio = per_second["ours"] / per_second["ffmpeg"]
            whole = med[("ours", "long")] / med[("ffmpeg", "long")]
            print("  %s" % name)
            print("    whole process, %s s: ours %.3f s, ffmpeg %.3f s, ratio %.2f "
                  "(goal <= %.2f: %s)" % (seconds, med[("ours", "long")], med[("ffmpeg", "long")],
                                          whole, goal, "met" if whole <= goal else "missed"))
            print("    per second of audio, start-up left out: ours %.2f ms, ffmpeg %.2f ms, "
                  "ratio %.2f (goal <= %.2f: %s)"
                  % (1000 * per_second["ours"], 1000 * per_second["ffmpeg"], ratio, goal,
                     "met" if ratio <= goal else "missed"))

if __name__ == "__main__":
    main()
