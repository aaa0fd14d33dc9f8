#!/usr/bin/env python3
"""A preset list taller than orvane-host's editor window, driven with xdotool: the list hangs from
the name box down to the window's bottom edge and scrolls, so that the wheel brings the 60th
preset into sight and a click loads it; the list opens again with it in sight, and the arrow at
its top scrolls back to the first. At 0.75x, 1x and 2x. Read back from the state saved at exit.

    editor_menu_e2e.py --host PATH --bundle PATH
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

LEVEL = 10  # "SRT level"
DEFAULTS = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]  # NDI off: nothing is sent
PRESETS = 60
LIST_X = 147  # inside every item of the list, which hangs from the name box
LIST_TOP = hw.NAME_BOX[3]
LIST_BOTTOM = hw.DESIGN[1] - hw.MENU_EDGE_MARGIN
UP_ARROW = (LIST_X, LIST_TOP + hw.MENU_ARROW_HEIGHT / 2)
FIRST_ITEM = (LIST_X, LIST_TOP + hw.MENU_ARROW_HEIGHT + hw.MENU_ITEM_HEIGHT / 2)
# Scrolled to its end, the last item sits on the bottom arrow.
LAST_ITEM = (LIST_X, LIST_BOTTOM - hw.MENU_ARROW_HEIGHT - hw.MENU_ITEM_HEIGHT / 2)
LIST = (43, 27, 253, 558)
REST = (440, 88)  # page background between the header and the card: hovers over nothing
NOTCHES = 30  # more than the list needs to reach its end
ARROW_CLICKS = 40  # more than the arrow needs to reach the list's start


def name(i):
    return "Preset %02d" % i


def level(i):
    return -0.5 * i


class LongPresetList(hw.EditorRuns):
    def test_the_wheel_and_the_arrows_reach_every_preset(self):
        os.makedirs(self.presets)
        for i in range(1, PRESETS + 1):
            values = list(DEFAULTS)
            values[LEVEL] = level(i)
            hw.write_preset(os.path.join(self.presets, name(i) + ".cvnpreset"), name(i),
                            hw.state_chunk(values, name=name(i), size=self.SIZE))

        # The list opens at its start; the wheel over it scrolls it to its end, where a click on
        # the last item loads the 60th preset.
        w = self.open(hw.state_chunk(DEFAULTS, size=self.SIZE))
        closed = w.region(LIST)
        w.click((LIST_X, 16))
        at_start = w.region(LIST, w.changed(LIST, closed, "preset-list-start"))
        w.move((LIST_X, 300))
        w.xdo("click", "--repeat", "3", "--delay", "20", "5")
        middle = w.region(LIST, w.changed(LIST, at_start, "preset-list-middle"))
        w.xdo("click", "--repeat", str(NOTCHES), "--delay", "20", "5")
        self.assertIsNotNone(w.changed(LIST, middle, "preset-list-end"))
        w.click(LAST_ITEM)
        state = self.close_list(w, closed)
        self.assertEqual((state["name"], state["values"][LEVEL]), (name(PRESETS), level(PRESETS)))

        # It opens again with the 60th, now current and checked, in sight; the arrow at its top
        # takes it back to its start.
        w = self.open(hw.read_bytes(self.saved))
        closed = w.region(LIST)
        w.click((LIST_X, 16))
        self.assertIsNotNone(w.changed(LIST, closed, "preset-list-checked"))
        w.move(UP_ARROW)
        w.xdo("click", "--repeat", str(ARROW_CLICKS), "--delay", "20", "1")
        w.last_click = (w.at(UP_ARROW), time.monotonic())
        w.click(FIRST_ITEM)
        state = self.close_list(w, closed)
        self.assertEqual((state["name"], state["values"][LEVEL]), (name(1), level(1)))

    def close_list(self, w, closed):
        """Ends the run once the list has closed (the region below the bar shows `closed`
        again); the state it saved."""
        w.move(REST)
        self.assertTrue(hw.until(lambda: w.region(LIST) == closed), "the list stayed open")
        return self.close(w)


class LongPresetListAtThreeQuarters(LongPresetList):
    SIZE = (660, 422)


class LongPresetListAtTwice(LongPresetList):
    SIZE = (1760, 1124)


if __name__ == "__main__":
    hw.main()
