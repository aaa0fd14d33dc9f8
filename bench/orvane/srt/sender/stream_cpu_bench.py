#!/usr/bin/env python3
"""CPU of streaming 48 kHz stereo PCM over SRT in steady state, side by side in one run:

  ours    the whole orvane-host (its tone, the plug-in, the SRT sender thread; NDI off) as a
          listener, SMPTE 302M in MPEG-TS;
  ffmpeg  the same job: a 1 kHz tone at -18 dBFS, 24-bit 302M in 10 ms frames, MPEG-TS over SRT
          as a listener with the same latency and 1316-byte messages;
  floor   srt_send_floor: our chain's own bytes sent with libsrt from a thread that wakes every
          2 ms and does nothing else, as a listener: what any sender of this stream costs.
          Its thread, waking alone without sending, shows what the wake-ups cost on the machine
          (measured in each round as well).

The same receiver calls each one: ffmpeg (-probesize 32768) copying the stream to nowhere. Once
it is connected, the run settles (2 s), then the CPU time of each of the sender's threads (the
first field of /proc/PID/task/*/schedstat, in nanoseconds) and of the whole process (its CPU-time
clock, which keeps the time of threads that ended) is read at the start and the end of the
measured window (8 s); start-up is thus left out. Where the kernel offers neither, the clock
ticks of .../stat (user + system, 10 ms each) stand in, and the output says which was read. The
three run in turn, round after round; medians are printed, and the ratios are the medians of the
ratios round by round, so that they hold while the machine's speed drifts. Everything talks
to 127.0.0.1 only.

    stream_cpu_bench.py [BUILD_DIR] [--rounds N] [--settle S] [--window S] [--host PATH]
                        [--compare-host PATH]
"""
import argparse
import ctypes
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
RATE = 48000
LATENCY_MS = 200
MESSAGE_BYTES = 1316
BLOCK_FRAMES = RATE // 100  # the sender's 10 ms blocks
TONE = "sine=frequency=1000:sample_rate=%d:samples_per_frame=%d" % (RATE, BLOCK_FRAMES)
TONE_FILTER = "volume=-18dB,aformat=sample_fmts=s32:channel_layouts=stereo"  # 24-bit 302M
BIND_WAIT = 20.0  # seconds a sender may take to open its port
STOP_WAIT = 20.0  # seconds a sender may take to end once asked


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def udp_bound(port):
    with open("/proc/net/udp") as f:
        next(f)
        return any(int(line.split()[1].split(":")[1], 16) == port for line in f)


def wait_bound(process, port, name):
    end = time.monotonic() + BIND_WAIT
    while not udp_bound(port):
        if process.poll() is not None:
            sys.exit("%s ended before it listened (status %d)" % (name, process.returncode))
        if time.monotonic() > end:
            sys.exit("%s did not listen on port %d within %g s" % (name, port, BIND_WAIT))
        time.sleep(0.01)


def receiver(port):
    url = "srt://127.0.0.1:%d?mode=caller&latency=%d" % (port, LATENCY_MS * 1000)
    return subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-probesize", "32768", "-i", url,
                             "-c", "copy", "-f", "null", "-"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


LIBC = ctypes.CDLL(None, use_errno=True)
# Where the CPU times of threads and of whole processes were read from, for the output to name.
SOURCES = {"threads": set(), "process": set()}
TICKS_SOURCE = "stat's clock ticks (1/%d s)" % TICKS


def ticks_of(stat_path):
    """User + system CPU seconds from a stat file, counted in clock ticks."""
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def thread_cpu(task):
    """CPU seconds of the thread whose /proc folder is `task`: schedstat's nanoseconds on the CPU,
    or stat's ticks where there is no schedstat."""
    try:
        with open(task + "schedstat") as f:
            nanoseconds = int(f.read().split()[0])
    except FileNotFoundError:
        SOURCES["threads"].add(TICKS_SOURCE)
        return ticks_of(task + "stat")
    SOURCES["threads"].add("schedstat (ns)")
    return nanoseconds / 1e9


def process_cpu(pid):
    """CPU seconds of the whole process, threads that ended included: its CPU-time clock in
    nanoseconds, or stat's ticks where that clock cannot be read."""
    clock = ctypes.c_int()
    if LIBC.clock_getcpuclockid(pid, ctypes.byref(clock)) == 0:
        try:
            nanoseconds = time.clock_gettime_ns(clock.value)
            SOURCES["process"].add("its CPU-time clock (ns)")
            return nanoseconds / 1e9
        except OSError:
            pass
    SOURCES["process"].add(TICKS_SOURCE)
    return ticks_of("/proc/%d/stat" % pid)


def switches_of(status_path):
    """Context switches so far, voluntary and not: about the thread's wake-ups."""
    with open(status_path) as f:
        return sum(int(line.split()[1]) for line in f if "ctxt_switches:" in line)


def threads(pid):
    """{tid: (name, CPU seconds, context switches)} of the running process; a thread that just
    ended is left out."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        task = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(task + "comm") as f:
                name = f.read().strip()
            found[int(tid)] = (name, thread_cpu(task), switches_of(task + "status"))
        except OSError:
            pass
    return found


def label(pid, tid, name):
    return "main" if tid == pid else name


def measure(argv, port, env, name, settle, window, stop_signal, min_wakes):
    """Runs the sender `argv` with the receiver connected to it. Returns (CPU seconds per second
    of the whole process in the window, {thread label: (CPU seconds, switches) per second})."""
    log = tempfile.TemporaryFile()
    sender = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    rx = None
    try:
        wait_bound(sender, port, name)
        rx = receiver(port)
        time.sleep(settle)
        if rx.poll() is not None or sender.poll() is not None:
            sys.exit("%s: the receiver did not stay connected" % name)
        first, t0 = (process_cpu(sender.pid), threads(sender.pid)), time.monotonic()
        time.sleep(window)
        last, t1 = (process_cpu(sender.pid), threads(sender.pid)), time.monotonic()
        if rx.poll() is not None or sender.poll() is not None:
            sys.exit("%s: the stream ended within the window" % name)
    finally:
        if rx is not None:
            rx.kill()
            rx.wait()
        if sender.poll() is None:
            sender.send_signal(stop_signal)
        try:
            sender.wait(timeout=STOP_WAIT)
        except subprocess.TimeoutExpired:
            sender.kill()
            sender.wait()
    seconds = t1 - t0
    shares = {}
    for tid, (thread, cpu_after, switches) in last[1].items():
        _, cpu_before, switches_before = first[1].get(tid, (thread, 0.0, 0))
        key = label(sender.pid, tid, thread)
        cpu, wakes = shares.get(key, (0.0, 0.0))
        shares[key] = (cpu + (cpu_after - cpu_before) / seconds,
                       wakes + (switches - switches_before) / seconds)
    # libsrt's sending thread wakes for about every message while a receiver takes the stream.
    sending = sum(w for thread, (_, w) in shares.items() if thread.startswith("SRT:SndQ"))
    if sending < min_wakes:
        sys.exit("%s: libsrt's sending thread woke %.0f times a second, too few for a stream to "
                 "a receiver" % (name, sending))
    return (last[0] - first[0]) / seconds, shares


def make_stream(build, work, seconds):
    """Our chain's transport stream of `seconds` of the tone, for the floor to send, and the same
    tone through ffmpeg's 302M encoder and muxer, to show that both carry as many bytes."""
    tone = os.path.join(work, "tone.f32")
    ours = os.path.join(work, "ours.ts")
    theirs = os.path.join(work, "ffmpeg.ts")
    lavfi = TONE + ":duration=%g" % seconds
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", lavfi, "-af",
                    TONE_FILTER, "-f", "f32le", tone], check=True)
    subprocess.run([os.path.join(build, "bench", "orvane", "srt", "orvane-chain-ts"), "--rate",
                    str(RATE), "--channels", "2", "--codec", "pcm", tone, ours], check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", lavfi, "-af",
                    TONE_FILTER, "-c:a", "s302m", "-strict", "experimental", "-f", "mpegts",
                    theirs], check=True)
    return ours, os.path.getsize(ours) / seconds, os.path.getsize(theirs) / seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--window", type=float, default=8.0)
    parser.add_argument("--host", help="the orvane-host to measure (default: BUILD_DIR's)")
    parser.add_argument("--compare-host", metavar="PATH",
                        help="another orvane-host (an earlier build) to run in each round too, "
                             "with the bundle of its own build (BUILD/host/orvane-host beside "
                             "BUILD/Orvane.component), else with this build's")
    args = parser.parse_args()
    host = args.host or os.path.join(args.build, "host", "orvane-host")
    bundle = os.path.join(args.build, "Orvane.component")
    compared_bundle = bundle
    if args.compare_host:
        beside = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.compare_host))),
                              "Orvane.component")
        compared_bundle = beside if os.path.isdir(beside) else bundle
    floor = os.path.join(args.build, "bench", "orvane", "srt", "sender", "srt_send_floor")
    # Long enough that no sender ends, nor the floor's file wraps, before the window is over.
    run_seconds = args.settle + args.window + 30
    with tempfile.TemporaryDirectory(prefix="orvane-stream-cpu-") as work:
        env = dict(os.environ, XDG_DATA_HOME=work,
                   TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        stream, our_rate, ffmpeg_rate = make_stream(args.build, work, run_seconds)

        def ours(port, program=host, plugin=bundle):
            return [program, "--bundle", plugin, "--input", "tone", "--rate", str(RATE),
                    "--duration", str(run_seconds), "--param", "NDI=off", "--param", "SRT=on",
                    "--param", "SRT mode=Listener", "--param", "SRT codec=PCM",
                    "--param", "SRT latency=%d" % LATENCY_MS, "--param", "SRT port=%d" % port]

        def ffmpeg(port):
            return ["ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                    TONE + ":duration=%g" % run_seconds, "-af", TONE_FILTER, "-c:a", "s302m",
                    "-strict", "experimental", "-f", "mpegts",
                    "srt://127.0.0.1:%d?mode=listener&latency=%d&pkt_size=%d"
                    % (port, LATENCY_MS * 1000, MESSAGE_BYTES)]

        def floor_sender(port):
            return [floor, "--port", str(port), "--latency", str(LATENCY_MS), "--audio-seconds",
                    str(run_seconds), "--duration", str(run_seconds), stream]

        senders = [("orvane-host", ours, signal.SIGINT), ("ffmpeg", ffmpeg, signal.SIGTERM),
                   ("floor", floor_sender, signal.SIGTERM)]
        if args.compare_host:
            senders.append(("compared", lambda port: ours(port, args.compare_host, compared_bundle),
                            signal.SIGINT))
        results = {name: [] for name, _, _ in senders}
        bare_wakes = []
        for round_index in range(args.rounds):
            for name, argv, stop in senders:
                port = free_udp_port()
                results[name].append(measure(argv(port), port, env, name, args.settle,
                                             args.window, stop, our_rate / MESSAGE_BYTES / 2))
            wake = subprocess.run([floor, "--wake-only", str(args.window)], check=True,
                                  capture_output=True, text=True).stdout.split()
            bare_wakes.append((float(wake[0]), float(wake[2])))
            print("round %d of %d: %s" % (round_index + 1, args.rounds, "  ".join(
                "%s %.1f ms/s" % (name, 1000 * runs[-1][0]) for name, runs in results.items())),
                  flush=True)


    print()
    print("48 kHz stereo 24-bit PCM over SRT, steady state: CPU ms per second of streaming "
          "(%g s window after %g s with the receiver connected), median of %d rounds"
          % (args.window, args.settle, args.rounds))
    print("  CPU time read from: threads %s; whole process %s"
          % (" and ".join(sorted(SOURCES["threads"])), " and ".join(sorted(SOURCES["process"]))))
    print("  stream: ours %.1f kbit/s (%.1f messages/s), ffmpeg's %.1f kbit/s"
          % (8 * our_rate / 1000, our_rate / MESSAGE_BYTES, 8 * ffmpeg_rate / 1000))
    for name, runs in results.items():
        print("  %-12s %7.2f ms/s  whole process    %6.0f switches/s" % (
            name, 1000 * statistics.median(r[0] for r in runs),
            statistics.median(sum(w for _, w in r[1].values()) for r in runs)))
        names = sorted({k for r in runs for k in r[1]}, key=lambda k: (k != "main", k))
        for thread in names:
            share = statistics.median(r[1].get(thread, (0.0, 0.0))[0] for r in runs)
            wakes = statistics.median(r[1].get(thread, (0.0, 0.0))[1] for r in runs)
            print("  %-12s %7.2f ms/s    %-16s %6.0f switches/s" % ("", 1000 * share, thread,
                                                                   wakes))

    print("  a thread that only wakes every 2 ms costs %.2f ms/s here (%.1f us a wake-up), "
          "measured in each round after the senders"
          % (statistics.median(w[0] for w in bare_wakes),
             statistics.median(w[1] for w in bare_wakes)))

    def ratio(a, b):
        return statistics.median(x / y if y > 0 else float("inf") for x, y in zip(a, b))

    whole = {name: [r[0] for r in runs] for name, runs in results.items()}
    sender_thread = [r[1].get("orvane-srt", (0.0, 0.0))[0] for r in results["orvane-host"]]
    floor_thread = [r[1].get("floor-send", (0.0, 0.0))[0] for r in results["floor"]]
    print("  ours / ffmpeg = %.2f whole process  (goal: at most 1.3)"
          % ratio(whole["orvane-host"], whole["ffmpeg"]))
    print("  ours / floor  = %.2f whole process, %.2f sender thread (orvane-srt / floor-send; "
          "goal: at most 1.3)" % (ratio(whole["orvane-host"], whole["floor"]),
                                  ratio(sender_thread, floor_thread)))
    if args.compare_host:
        print("  ours / compared = %.2f whole process; compared / ffmpeg = %.2f"
              % (ratio(whole["orvane-host"], whole["compared"]),
                 ratio(whole["compared"], whole["ffmpeg"])))


if __name__ == "__main__":
    sys.exit(main())
