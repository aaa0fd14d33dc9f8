"""A private X server for window tests: Xvfb on the first free display, which it reports itself."""
import os
import queue
import subprocess
import threading

WAIT_SECONDS = 30.0  # the longest a window test waits for one line of its demo's output


class Xvfb:
    """-noreset: the server stays up when its last client goes, so a demo started right after
    another one ended finds it, instead of failing while the server resets."""

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1200x24", "-noreset",
             "-nolisten", "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                self.process.kill()
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


def png_pixel(png, x, y):
    """The colour at (x, y) of a PNG file, as (r, g, b)."""
    out = subprocess.run(["convert", png, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                         check=True, capture_output=True, text=True).stdout
    values = [int(float(v)) for v in out[out.index("(") + 1:out.index(")")].split(",")[:3]]
    return tuple(values * 3 if len(values) == 1 else values)  # gray(v) for a grey picture


def png_size(png):
    out = subprocess.run(["identify", "-format", "%w %h", png], check=True,
                         capture_output=True, text=True).stdout
    return tuple(int(v) for v in out.split())


class Lines:
    """A demo's standard output a line at a time, each within WAIT_SECONDS: a demo that goes
    quiet fails its test with a message instead of hanging it. "" once the output has ended."""

    def __init__(self, stream):
        self._lines = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self._lines.put(line)
        self._lines.put("")

    def readline(self):
        try:
            return self._lines.get(timeout=WAIT_SECONDS)
        except queue.Empty:
            raise AssertionError("the demo printed nothing for %.0f s" % WAIT_SECONDS) from None
