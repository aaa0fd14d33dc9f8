#!/usr/bin/env python3
"""The SRT column's stream id field in orvane-host's editor window, driven with xdotool and the
X clipboard as a person pastes into it: a pasted id stops at the 512 bytes SRT takes, at a whole
character, and that is what the host saves at exit.

    editor_fields_e2e.py --host PATH --bundle PATH
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

DEFAULTS = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]  # NDI and SRT off: nothing is sent
STREAM_ID_FIELD = (504, 351)
STREAM_ID_TEXT = (398, 340, 610, 362)  # inside the outline, which lights under the pointer
EURO = "\u20ac"  # three bytes


class StreamIdField(hw.EditorRuns):
    def clipboard(self, w, text):
        """Owns the X clipboard with `text` until the test ends; returns once it reads back."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t",
                                  "UTF8_STRING", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=w.env)
        self.addCleanup(owner.wait, hw.WAIT_SECONDS)
        self.addCleanup(owner.kill)
        owner.stdin.write(text.encode())
        owner.stdin.close()

        def held():
            read = subprocess.run(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"],
                                  env=w.env, capture_output=True, timeout=hw.WAIT_SECONDS)
            return read.stdout.decode(errors="replace")

        self.assertEqual(hw.until(held, text), text, "the clipboard did not take the text")

    def test_a_pasted_stream_id_stops_at_512_bytes_at_a_whole_character(self):
        w = self.open(hw.state_chunk(DEFAULTS))
        self.clipboard(w, EURO * 300)  # 900 bytes
        w.click(STREAM_ID_FIELD)
        empty = w.region(STREAM_ID_TEXT)
        w.xdo("key", "ctrl+v")
        # The paste comes back from the clipboard's owner on its own; Return only after it shows.
        self.assertIsNotNone(w.changed(STREAM_ID_TEXT, empty), "the paste never showed")
        w.xdo("key", "Return")
        state = self.close(w)
        self.assertEqual(state["stream_id"], EURO * 170)  # 510 bytes: one more would pass 512


if __name__ == "__main__":
    hw.main()
