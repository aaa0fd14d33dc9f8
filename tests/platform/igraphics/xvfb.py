"""A private X server for window tests: Xvfb on the first free display, which it reports itself."""
import os
import subprocess


class Xvfb:
    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1200x24", "-nolisten",
             "tcp"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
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
