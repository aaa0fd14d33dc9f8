#!/usr/bin/env python3
"""The pointer's other buttons in orvane-host's editor window, driven with xdotool: sideways
scrolling (buttons 6 and 7), back and forward (8 and 9) and the middle button press nothing,
even in quick runs that would make double clicks, over the bypass pill, the SRT pill and the level
knobs; only a left click after them changes anything. Read back from the state saved at exit.

    editor_buttons_e2e.py --host PATH --bundle PATH
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

BYPASS, SRT, NDI_LEVEL, SRT_LEVEL = 0, 4, 2, 10
DEFAULTS = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]  # NDI off: nothing is sent
START = list(DEFAULTS)
START[NDI_LEVEL] = START[SRT_LEVEL] = -12  # a knob's double click would take it to 0 dB
BYPASS_PILL = (799, 62)
BYPASS_PILL_RECT = (746, 47, 852, 77)
SRT_PILL = (804, 120)
NDI_LEVEL_KNOB = (70, 424)
# The buttons that must press nothing, each clicked three times in quick succession: a press,
# a double click and a press again, were they taken as presses.
BUTTONS = ("6", "7", "8", "9", "2")


class OtherButtons(hw.EditorRuns):
    def test_sideways_scrolling_back_forward_and_the_middle_button_press_nothing(self):
        w = self.open(hw.state_chunk(START))
        for point in (BYPASS_PILL, SRT_PILL, hw.SRT_LEVEL_KNOB, NDI_LEVEL_KNOB):
            w.move(point)
            for button in BUTTONS:
                w.xdo("click", "--repeat", "3", "--delay", "60", button)
        # X delivers events in order: once the left click shows, the buttons before it have been
        # handled.
        before = w.region(BYPASS_PILL_RECT)
        w.click(BYPASS_PILL)
        self.assertIsNotNone(w.changed(BYPASS_PILL_RECT, before), "the left click did nothing")
        expected = list(START)
        expected[BYPASS] = 1
        self.assertEqual(self.close(w)["values"], expected)


if __name__ == "__main__":
    hw.main()
