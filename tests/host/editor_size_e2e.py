#!/usr/bin/env python3
"""The editor window's size through saving and reopening, in orvane-host's window driven with
xdotool: a window sized by the settings menu (0.75x and 2x), by dragging the resize corner
(1.25x) or by the window manager (odd sizes) is saved with the state when the host ends, and five
rounds of reopening from the saved state bring back exactly that window and save it again.

    editor_size_e2e.py --host PATH --bundle PATH
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

DEFAULTS = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]  # NDI off: nothing is sent
ROUNDS = 5
CORNER = (872, 554)  # inside the resize corner's triangle
MENU_THREE_QUARTERS = 7
MENU_TWICE = 10
# Saved sizes printed for a person to read, with ORVANE_E2E_SIZES naming a file.
SIZES_LOG = os.environ.get("ORVANE_E2E_SIZES")


class SavedWindowSizes(hw.EditorRuns):
    def reopen_rounds(self, how, size):
        """Five rounds of opening the host from the last saved state: each window comes up at the
        saved size and saves it again."""
        sizes = [size]
        for _ in range(ROUNDS):
            w = self.open_at(hw.state_chunk(DEFAULTS, size=sizes[-1]), sizes[-1])
            sizes.append(self.close(w)["size"])
            self.assertEqual(sizes[-1], sizes[-2], f"{how}: {sizes}")
        if SIZES_LOG:
            with open(SIZES_LOG, "a") as f:
                f.write(f"{how}: {' '.join('%dx%d' % s for s in sizes)}\n")

    def open_at(self, state, size):
        """A host run from `state` whose window must come up at `size`; a run that fails here
        ends at once, or the next run would find its window in place of its own."""
        self.runs += 1
        start = os.path.join(self.dir, f"start{self.runs}.bin")
        with open(start, "wb") as f:
            f.write(state)
        self.saved = os.path.join(self.dir, f"saved{self.runs}.bin")
        w = hw.HostWindow(self.x, ["--state", start, "--save-state", self.saved], self.env,
                          scale=size[0] / hw.DESIGN[0])
        self.addCleanup(w.kill)
        try:
            self.assertEqual(w.geometry(), size)
        except BaseException:
            w.kill()
            raise
        return w

    def first_round(self, how, act, expected):
        """Opens at the design size, sizes the window with `act` and ends the host; the saved
        size is `expected` (the window as it was left), and the rounds after it keep it."""
        w = self.open_at(hw.state_chunk(DEFAULTS), hw.DESIGN)
        try:
            act(w)
            self.assertEqual(hw.until(w.geometry, expected[0]), expected[0])
        except BaseException:
            w.kill()  # a window left open would be found in place of the next one
            raise
        saved = self.close(w)["size"]
        self.assertEqual(saved, expected[1], how)
        self.reopen_rounds(how, saved)

    def test_menu_sizes(self):
        for item, size in ((MENU_THREE_QUARTERS, (660, 421)), (MENU_TWICE, (1760, 1124))):
            with self.subTest(item=item):
                self.first_round(f"menu {size[0] / hw.DESIGN[0]:g}x",
                                 lambda w: w.choose_setting(item), (size, size))

    def test_corner_drag(self):
        # 220 points right of 1x is 1.25x: 1100 wide, 702.5 points truncated to 702. The host
        # ends as soon as the window has its size, and the state holds it.
        self.first_round("corner 1.25x", lambda w: w.drag(CORNER, 220, 0), ((1100, 702),) * 2)

    def test_window_manager_sizes(self):
        # The page shows the size that the window's size fits to; the window keeps what it was
        # given, and the state holds the page's size, which then opens as the window.
        cases = (((1000, 700), (1000, 639)), ((1101, 703), (1101, 703)),
                 ((1333, 851), (1333, 851)), ((661, 421), (661, 422)))
        for given, page in cases:
            with self.subTest(given=given):
                self.first_round(f"window manager {given[0]}x{given[1]}",
                                 lambda w: w.xdo("windowsize", w.wid, *map(str, given)),
                                 (given, page))


if __name__ == "__main__":
    hw.main()
