#!/usr/bin/env python3
"""Runs a GoogleTest program with $DISPLAY on a private Xvfb; its exit status is the program's."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import WAIT_SECONDS, Xvfb  # noqa: E402


def main():
    with Xvfb() as x:
        try:
            return subprocess.run(sys.argv[1:], env=x.env, timeout=WAIT_SECONDS).returncode
        except subprocess.TimeoutExpired:
            print("the test did not finish within %.0f s" % WAIT_SECONDS)
            return 1


if __name__ == "__main__":
    sys.exit(main())
