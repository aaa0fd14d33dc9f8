#!/usr/bin/env python3
"""The preset bar in orvane-host's editor window, driven with xdotool: "Save as" with a typed
name writes the preset file into the user's preset folder without the passphrase, a knob drag
marks the preset modified, the arrows and the list load presets back with the knob, the
passphrase in use survives every load, and a name held by another preset is replaced only after
the question. Each host run ends with --save-state, so the state it leaves is read back.

    editor_presets_e2e.py --host PATH --bundle PATH
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_window as hw  # noqa: E402

LEVEL = 10  # "SRT level"
DEFAULTS = [0, 0, 0, 40, 0, 0, 0, 0, 9000, 200, 0, 40]  # NDI off: nothing is sent
PASSPHRASE = "correct horse 42"
KNOB_GROUP = (386, 394, 490, 494)  # the SRT level knob with its label and value caption
REST = (440, 88)  # page background between the header and the card: hovers over nothing
BOX_FILL = (40, 40, 43)
BOX_POINT = (262, 300)  # inside the message box, left of its buttons
OK_BUTTON = hw.NO_BUTTON  # a box with one button has it where a Yes/No box has "No"
# The preset list popup hangs from the name box: one item per preset.
LIST_ANCHOR = (147, 16, hw.NAME_BOX[3])
LIST_BELOW = (43, 27, 253, 70)
DELETE_BUTTON = (430, 6, 498, 26)
BAR = (0, 0, 880, 32)
# The name prompt covers the name box and a little more: its background shows left of the box.
ENTRY_POINT = (40, 10)
ENTRY_BACKGROUND = (30, 30, 30)


class PresetBar(hw.EditorRuns):
    def assertSound(self, values, expected):
        """The same parameter values, but for the rounding of the host's normalised values."""
        self.assertEqual(len(values), len(expected))
        for got, want in zip(values, expected):
            self.assertAlmostEqual(got, want, delta=abs(want) * 1e-9, msg=(values, expected))

    def preset_file(self, name):
        return os.path.join(self.presets, name + ".cvnpreset")

    def settled(self, w, rect, expected):
        """Waits until the region `rect` shows `expected` (pixels from an earlier screenshot)."""
        w.move(REST)
        return hw.until(lambda: w.region(rect), expected) == expected

    def changed(self, w, rect, before, keep_as=None):
        """The region `rect` once it no longer shows `before`."""
        w.move(REST)
        picture = w.changed(rect, before, keep_as)
        self.assertIsNotNone(picture, "the window did not change")
        return w.region(rect, picture)

    def save_as(self, w, name, keep_as=None):
        """Types `name` into the name prompt; returns once the prompt has closed, which it does
        when the bar has handed the name on."""
        w.click(hw.SAVE_AS)
        w.type(name, enter=False)
        self.assertEqual(hw.until(lambda: w.pixel(ENTRY_POINT), ENTRY_BACKGROUND),
                         ENTRY_BACKGROUND, "no name prompt")
        if keep_as:
            w.shot(keep_as)
        w.xdo("key", "Return")
        self.assertTrue(hw.until(lambda: w.pixel(ENTRY_POINT) != ENTRY_BACKGROUND),
                        "the name prompt stayed open")

    def ask_and_answer(self, w, button, keep_as=None):
        """Waits for the message box and clicks one of its buttons."""
        self.assertEqual(hw.until(lambda: w.pixel(BOX_POINT), BOX_FILL), BOX_FILL,
                         "no message box")
        if keep_as:
            w.shot(keep_as)
        w.click(button)
        self.assertTrue(hw.until(lambda: w.pixel(BOX_POINT) != BOX_FILL),
                        "the message box stayed open")

    def test_save_mark_and_load_back_keep_the_passphrase(self):
        # A fresh folder: the passphrase is typed into its field, then "Save as" a typed name.
        w = self.open(hw.state_chunk(DEFAULTS, size=self.SIZE))
        knob_at_default = w.region(KNOB_GROUP)
        no_preset = w.region(hw.NAME_BOX, w.shot("bar-no-preset"))
        w.click(hw.PASSPHRASE)
        w.type(PASSPHRASE)
        self.save_as(w, "Warm", keep_as="name-prompt")
        self.assertTrue(os.path.exists(self.preset_file("Warm")), "no file")
        header, name, state = hw.read_preset(self.preset_file("Warm"))
        self.assertEqual((header, name), ("Orvane preset 1", "Warm"))
        self.assertEqual((state["name"], state["modified"], state["passphrase"]), ("Warm", 0, ""))
        self.assertEqual(state["values"], DEFAULTS)

        # The drag marks the preset modified: its name in the bar changes ("Warm*").
        warm = self.changed(w, hw.NAME_BOX, no_preset, keep_as="bar-preset")
        w.drag(hw.SRT_LEVEL_KNOB, 0, 30)
        warm_modified = self.changed(w, hw.NAME_BOX, warm, keep_as="bar-modified")
        saved = self.close(w)
        self.assertEqual((saved["name"], saved["modified"], saved["passphrase"]),
                         ("Warm", 1, PASSPHRASE))
        dragged_level = saved["values"][LEVEL]
        self.assertLess(dragged_level, -1)
        self.assertEqual(saved["values"][:LEVEL] + saved["values"][LEVEL + 1:],
                         DEFAULTS[:LEVEL] + DEFAULTS[LEVEL + 1:])

        # The project brings the mark back; the dragged sound is saved as a second preset.
        w = self.open(hw.read_bytes(self.saved))
        self.assertTrue(self.settled(w, hw.NAME_BOX, warm_modified), "the mark did not come back")
        knob_dragged = w.region(KNOB_GROUP)
        self.save_as(w, "Bright")
        _, _, bright = hw.read_preset(self.preset_file("Bright"))
        self.assertEqual((bright["name"], bright["passphrase"]), ("Bright", ""))
        self.assertEqual(bright["values"][LEVEL], dragged_level)

        # The list is Bright, Warm: previous from the first wraps to the last, next from the last
        # to the first, and the list popup picks one by name. The knob follows every load.
        w.click(hw.PREVIOUS)
        self.assertTrue(self.settled(w, KNOB_GROUP, knob_at_default), "previous did not load")
        self.assertTrue(self.settled(w, hw.NAME_BOX, warm), "the bar does not show Warm")
        w.click(hw.NEXT)
        self.assertTrue(self.settled(w, KNOB_GROUP, knob_dragged), "next did not load")
        below = w.region(LIST_BELOW)
        w.click(LIST_ANCHOR[:2])
        w.changed(LIST_BELOW, below, keep_as="list-popup")
        w.click((LIST_ANCHOR[0], hw.menu_item_centre_y(LIST_ANCHOR[2], "ii", 1)))
        self.assertTrue(self.settled(w, KNOB_GROUP, knob_at_default), "the list did not load")
        saved = self.close(w)
        self.assertEqual((saved["name"], saved["modified"], saved["passphrase"]),
                         ("Warm", 0, PASSPHRASE))
        self.assertSound(saved["values"], DEFAULTS)

    def test_another_presets_file_is_replaced_only_after_yes(self):
        os.makedirs(self.presets)
        other = list(DEFAULTS)
        other[LEVEL] = -12
        for name, values in (("Warm", DEFAULTS), ("Bright", other)):
            hw.write_preset(self.preset_file(name), name,
                            hw.state_chunk(values, name=name, size=self.SIZE))
        warm_bytes = hw.read_bytes(self.preset_file("Warm"))
        bright_bytes = hw.read_bytes(self.preset_file("Bright"))

        # A current name with a blank at its start (from a project or a foreign preset file) is
        # not Warm's own name: "Save" asks before it replaces Warm's file.
        w = self.open(hw.state_chunk(other, name=" Warm", passphrase=PASSPHRASE, size=self.SIZE))
        w.click(hw.SAVE)
        self.ask_and_answer(w, hw.NO_BUTTON, keep_as="overwrite-question")
        self.assertEqual(hw.read_bytes(self.preset_file("Warm")), warm_bytes)

        # "Save as" an existing name: No keeps the file, Yes replaces it with this sound.
        self.save_as(w, "Bright")
        self.ask_and_answer(w, hw.NO_BUTTON)
        self.assertEqual(hw.read_bytes(self.preset_file("Bright")), bright_bytes)
        self.save_as(w, "Warm")
        self.ask_and_answer(w, hw.YES_BUTTON)
        self.assertTrue(hw.until(lambda: hw.read_preset(self.preset_file("Warm"))[2]["values"]
                                 == other), "Yes did not replace the file")

        # Warm is now current: "Save" replaces its own file at once (a question would hold the
        # file back until it was answered).
        w.drag(hw.SRT_LEVEL_KNOB, 0, -20)
        w.click(hw.SAVE)
        self.assertTrue(hw.until(lambda: hw.read_preset(self.preset_file("Warm"))[2]["values"][
            LEVEL] > -12), "Save did not write the current preset")

        # "Delete" arms on the first click and deletes on the second; the name stays current.
        away = w.region(DELETE_BUTTON)
        w.move(hw.DELETE)
        hovered = w.region(DELETE_BUTTON, w.changed(DELETE_BUTTON, away))
        w.click(hw.DELETE)
        self.assertIsNotNone(w.changed(DELETE_BUTTON, hovered, keep_as="delete-armed"))
        self.assertTrue(os.path.exists(self.preset_file("Warm")))
        w.click(hw.DELETE)
        self.assertTrue(hw.until(lambda: not os.path.exists(self.preset_file("Warm"))),
                        "the second click did not delete")
        saved = self.close(w)
        self.assertEqual((saved["name"], saved["modified"], saved["passphrase"]),
                         ("Warm", 0, PASSPHRASE))
        self.assertEqual(sorted(os.listdir(self.presets)), ["Bright.cvnpreset"])

    def test_a_damaged_preset_changes_nothing_and_a_load_brings_its_window_size(self):
        os.makedirs(self.presets)
        other_size = (1320, 843) if self.SIZE == hw.DESIGN else hw.DESIGN
        big = list(DEFAULTS)
        big[LEVEL] = -12
        hw.write_preset(self.preset_file("A damaged"), "A damaged",
                        hw.state_chunk(big, name="A damaged", size=other_size)[:60])
        hw.write_preset(self.preset_file("Big"), "Big",
                        hw.state_chunk(big, name="Big", size=other_size))
        w = self.open(hw.state_chunk(DEFAULTS, size=self.SIZE))
        knob_at_default = w.region(KNOB_GROUP)
        bar = w.region(BAR)

        # Without a current preset "next" loads the first, which is cut short: it is refused.
        # The bar comes back as it was, "next" no longer lit: the pointer left it for the box.
        w.click(hw.NEXT)
        self.ask_and_answer(w, OK_BUTTON, keep_as="damaged-preset")
        self.assertEqual(hw.until(lambda: w.region(BAR), bar), bar)
        self.assertEqual(w.geometry(), self.SIZE)
        self.assertTrue(self.settled(w, KNOB_GROUP, knob_at_default))

        # "previous" loads the last, saved in a window of another size: the window takes it.
        w.click(hw.PREVIOUS)
        self.assertEqual(hw.until(w.geometry, other_size), other_size)
        saved = self.close(w)
        self.assertEqual((saved["name"], saved["size"]), ("Big", other_size))
        self.assertSound(saved["values"], big)


class PresetBarAtOneAndHalf(PresetBar):
    SIZE = (1320, 843)


if __name__ == "__main__":
    hw.main()
