#!/usr/bin/env python3
"""scripts/run in a stand-in tree: its own set-up and build steps and the host are small scripts
that say what they are, so the test sees which output goes where. Standard output is the host's
alone (its help text, or the audio of --output /dev/stdout); the set-up, the build and the banner
go to standard error. The update feed it serves listens on 127.0.0.1."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("ORVANE_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

BOOTSTRAP = """#!/usr/bin/env bash
echo "bootstrap: everything is present"
"""
# The build tool prints its progress on standard output, as ninja does.
CMAKE = """#!/usr/bin/env bash
echo "[1/1] Linking CXX executable host/orvane-host"
"""
# A host that answers what scripts/run asks of it: its help, its versions, its parameters (the
# columns of --list-params) and a run, whose "audio" goes to standard output.
HOST = """#!/usr/bin/env bash
for arg in "$@"; do
  case "$arg" in
  -h | --help) echo "usage: orvane-host [OPTION]..."; exit 0 ;;
  --version) printf 'orvane-host 1.0.0\\nOrvane 1.0.0\\n'; exit 0 ;;
  --list-params)
    printf ' 0  %-12s  %s\\n' SRT 1 "SRT mode" 1 "SRT port" 9000
    exit 0 ;;
  esac
done
echo "the host's audio"
"""


def executable(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class Run(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="scripts-run-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(SOURCE, "scripts", "run"), os.path.join(self.root, "scripts"))
        executable(os.path.join(self.root, "scripts", "bootstrap"), BOOTSTRAP)
        executable(os.path.join(self.root, "bin", "cmake"), CMAKE)
        executable(os.path.join(self.root, "build", "host", "orvane-host"), HOST)
        self.env = dict(os.environ, PATH=os.path.join(self.root, "bin") + os.pathsep +
                        os.environ["PATH"], TELMARRO_UPDATES_URL="http://127.0.0.1:9/updates.json")
        self.env.pop("ORVANE_FEED_PORT", None)

    def run_script(self, *args):
        return subprocess.run([os.path.join(self.root, "scripts", "run"), *args], env=self.env,
                              cwd=self.root, capture_output=True, text=True, timeout=60)

    def test_standard_output_is_the_hosts_alone(self):
        for args, out in [(["-h"], "usage: orvane-host [OPTION]...\n"),
                          (["--help"], "usage: orvane-host [OPTION]...\n"),
                          (["--version"], "orvane-host 1.0.0\nOrvane 1.0.0\n"),
                          ([], "the host's audio\n")]:
            with self.subTest(args=args):
                result = self.run_script(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, out)
                self.assertIn("bootstrap: everything is present", result.stderr)
                self.assertIn("[1/1] Linking", result.stderr)
                if not args:
                    self.assertIn("An SRT listener on port 9000", result.stderr)
                    self.assertIn("SDL_AUDIODRIVER=dummy", result.stderr)
                    self.assertIn("The update feed is served on 127.0.0.1:", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
