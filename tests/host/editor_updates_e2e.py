#!/usr/bin/env python3
"""The update pill in orvane-host's editor window, driven with xdotool: once the instance's
update worker has fetched a loopback feed that offers a newer version, the pill shows; a click on
it opens the maker's https page and nothing else (the browser is a stand-in `xdg-open` first on
the host's PATH that records what it is asked to open); the settings menu's update item writes
and removes the off switch, taking the pill away and bringing it back without a fetch.

    editor_updates_e2e.py --host PATH --bundle PATH
"""
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

PAGE = (10, 10, 10)
PILL = (252, 120, 92)
PILL_HOVER = (253, 146, 124)
BESIDE_PILL = (590, 62)  # inside the pill's bounds, left of the visible pill
MAKERS_PAGE = "https://telmarro.example/orvane"
FEED = json.dumps({"orvane": {"version": "0.5.0", "page": "/orvane"}}).encode()
# The worker's first run comes 4 to 10 s after the instance starts; the fetch follows at once.
FIRST_RUN_SECONDS = 10.0


class Feed(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        Feed.requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(FEED)))
        self.end_headers()
        self.wfile.write(FEED)

    def log_message(self, *args):
        pass


class UpdatePill(unittest.TestCase):
    def setUp(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Feed)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.browser = hw.StandInBrowser(self.dir)
        self.data = os.path.join(self.dir, "telmarro")
        self.env = {**self.browser.env,
                    "XDG_DATA_HOME": os.path.join(self.dir, "data"),
                    "TELMARRO_DATA_DIR": self.data,
                    "TELMARRO_UPDATES_URL":
                        "http://127.0.0.1:%d/updates.json" % self.server.server_address[1]}

    def test_a_newer_version_on_the_feed_shows_the_pill_that_opens_the_makers_page(self):
        with hw.Xvfb() as x:
            w = hw.HostWindow(x, [], self.env)
            self.addCleanup(w.kill)
            # No pill before a fetch: a pixel read while the feed had still not been asked (a
            # loaded machine may show the window only after the worker's first run).
            first = w.pixel(hw.PILL_POINT)
            if not Feed.requests:
                self.assertEqual(first, PAGE, "a pill before the feed was fetched")
            got = hw.until(lambda: w.pixel(hw.PILL_POINT), PILL,
                           limit=FIRST_RUN_SECONDS + hw.WAIT_SECONDS)
            self.assertEqual(got, PILL, "no pill after the first run of the update worker")
            self.assertEqual(Feed.requests, ["/updates.json"])
            self.assertTrue(os.path.exists(os.path.join(self.data, "updates.json")))
            w.shot("update-pill")

            # A click beside the pill reaches what lies below it; a click on it opens the page.
            w.click(BESIDE_PILL)
            w.move(hw.PILL_POINT)
            self.assertEqual(hw.until(lambda: w.pixel(hw.PILL_POINT), PILL_HOVER), PILL_HOVER)
            w.click(hw.PILL_POINT)
            self.assertEqual(hw.until(self.browser.pages, [MAKERS_PAGE]), [MAKERS_PAGE])

            # The menu's update item switches the check off and on through the off switch.
            off = os.path.join(self.data, "updates-off")
            update_item = 12
            closed = w.region(hw.SETTINGS_MENU)
            w.click(hw.MENU_BUTTON)
            self.assertIsNotNone(w.changed(hw.SETTINGS_MENU, closed, "settings-menu"))
            w.click((hw.SETTINGS_X,
                     hw.menu_item_centre_y(hw.NAME_BOX[3], hw.SETTINGS_ITEMS, update_item)))
            self.assertTrue(hw.until(lambda: os.path.exists(off)), "no off switch")
            self.assertEqual(hw.until(lambda: w.pixel(hw.PILL_POINT), PAGE), PAGE)
            w.choose_setting(update_item)
            self.assertTrue(hw.until(lambda: not os.path.exists(off)), "the off switch stayed")
            self.assertEqual(hw.until(lambda: w.pixel(hw.PILL_POINT), PILL), PILL)
            code, log = w.close()
            self.assertEqual(code, 0, log)
        self.assertEqual(Feed.requests, ["/updates.json"])
        self.assertEqual(self.browser.pages(), [MAKERS_PAGE])


if __name__ == "__main__":
    hw.main()
