#!/usr/bin/env python3
"""The settings menu in orvane-host's editor window, opened with the preset bar's menu button and
driven with xdotool: an accent rebuilds the page in the new colour (the bypass pill's lit dot
takes it), a size resizes the window, and both are in the state the host saves when it ends;
the vendor's item opens the NDI vendor's page (in a stand-in browser that only records it).

    editor_settings_e2e.py --host PATH --bundle PATH
"""
import json
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

ACCENTS = {0: (21, 232, 121), 1: (233, 21, 90), 2: (255, 122, 0), 3: (0, 184, 255),
           4: (134, 0, 255), 5: (21, 232, 121)}
PILL = (252, 120, 92)
# What a person chooses, in order, with the window's size and the page's accent after it. Items
# 0 to 5 are the accents, 7 to 10 the sizes 0.75x, 1x, 1.5x and 2x.
STEPS = [(1, (880, 562), 1), (9, (1320, 843), 1), (3, (1320, 843), 3), (10, (1760, 1124), 3),
         (2, (1760, 1124), 2), (7, (660, 421), 2), (4, (660, 421), 4), (0, (660, 421), 0),
         (8, (880, 562), 0)]
MENU_AT_ONE_AND_HALF = 9
VENDOR_ITEM = 16
VENDOR_PAGE = "https://ndi.video/"


def write_record(folder):
    """An update record as a check leaves it after the feed offered 0.5.0 just now."""
    os.makedirs(folder, exist_ok=True)
    feed = json.dumps({"orvane": {"version": "0.5.0", "page": "/orvane"}})
    with open(os.path.join(folder, "updates.json"), "w") as f:
        f.write('{"version":1,"checked_at":%d,"feed":%s}\n' % (int(time.time()), json.dumps(feed)))


class SettingsMenu(unittest.TestCase):
    def test_accents_rebuild_the_page_and_sizes_resize_the_window(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        write_record(os.path.join(folder, "telmarro"))
        saved = os.path.join(folder, "saved.bin")
        browser = hw.StandInBrowser(folder)
        env = {**browser.env,
               "XDG_DATA_HOME": os.path.join(folder, "data"),
               "TELMARRO_DATA_DIR": os.path.join(folder, "telmarro"),
               "TELMARRO_UPDATES_URL": "http://127.0.0.1:9/updates.json"}
        with hw.Xvfb() as x:
            w = hw.HostWindow(x, ["--save-state", saved], env)
            self.addCleanup(w.kill)
            self.assertEqual(w.geometry(), (880, 562))
            self.assertEqual(w.pixel(hw.BYPASS_DOT), ACCENTS[5])  # "DAW color" without one
            self.assertEqual(w.pixel(hw.PILL_POINT), PILL)
            for item, size, accent in STEPS:
                with self.subTest(item=item):
                    w.choose_setting(item)
                    self.assertEqual(hw.until(w.geometry, size), size)
                    w.scale = size[0] / hw.DESIGN[0]
                    self.assertEqual(hw.until(lambda: w.shot().width, size[0]), size[0])
                    got = hw.until(lambda: w.pixel(hw.BYPASS_DOT), ACCENTS[accent])
                    self.assertEqual(got, ACCENTS[accent])
                    self.assertEqual(w.pixel(hw.PILL_POINT), PILL)  # rebuilt with the page
                    if item == MENU_AT_ONE_AND_HALF:
                        w.shot("update-pill")
                        closed = w.region(hw.SETTINGS_MENU)
                        w.click(hw.MENU_BUTTON)
                        self.assertIsNotNone(w.changed(hw.SETTINGS_MENU, closed, "settings-menu"))
                        w.xdo("key", "Escape")
            w.choose_setting(VENDOR_ITEM)
            self.assertEqual(hw.until(browser.pages, [VENDOR_PAGE]), [VENDOR_PAGE])
            code, log = w.close()
            self.assertEqual(code, 0, log)
        state = hw.parse_state(hw.read_bytes(saved))
        self.assertEqual((state["accent"], state["size"]), (0, hw.DESIGN))


if __name__ == "__main__":
    hw.main()
