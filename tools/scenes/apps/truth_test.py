"""The ground-truth check refuses boxes that miss the text they claim, and
copies scale their boxes with their pixels."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import truth  # noqa: E402

INK = (30, 40, 60)


def screen():
    """A 60 x 20 screen with "ab cd" drawn as 4 x 10 glyphs every 6 pixels;
    "cd" is a planted value. Returns the renders and the window's lines."""
    full = np.full((20, 60, 3), 250, dtype=np.uint8)
    values_hidden = full.copy()
    text_hidden = full.copy()
    chars = []
    for i, ch in enumerate('ab cd'):
        x = 10 + 6 * i
        chars.append([x, 4, 6, 12])
        if ch == ' ':
            continue
        full[5:15, x:x + 4] = INK
        if i < 3:
            values_hidden[5:15, x:x + 4] = INK
    lines = [{'text': 'ab cd', 'spans': [{'start': 3, 'end': 5, 'v': 'uuid', 'id': 1}], 'chars': chars}]
    return full, values_hidden, text_hidden, lines


class CheckTest(unittest.TestCase):
    def test_true_boxes_pass_and_moved_or_missing_boxes_are_refused(self):
        full, values_hidden, text_hidden, lines = screen()
        record = truth.build(lines, 'x.png', 60, 20, 1, {})
        self.assertEqual(record['lines'], [{'text': 'ab cd', 'box': [10, 4, 30, 12]}])
        self.assertEqual(record['values'], [{'kind': 'uuid', 'text': 'cd', 'boxes': [[28, 4, 12, 12]], 'lines': [0]}])
        truth.check(record, full, values_hidden, text_hidden)

        cases = [
            ('line box moved right', lambda r: r['lines'][0]['box'].__setitem__(0, 14)),
            ('value box moved left', lambda r: r['values'][0]['boxes'][0].__setitem__(0, 20)),
            ('value box too narrow', lambda r: r['values'][0]['boxes'][0].__setitem__(2, 5)),
            ('value box on blank paper', lambda r: r['values'][0]['boxes'].__setitem__(0, [45, 4, 10, 12])),
        ]
        for what, spoil in cases:
            with self.subTest(what):
                spoilt = truth.build(lines, 'x.png', 60, 20, 1, {})
                spoil(spoilt)
                with self.assertRaises(truth.TruthError):
                    truth.check(spoilt, full, values_hidden, text_hidden)

    def test_faint_changes_are_not_ink_but_strong_ones_are(self):
        full, values_hidden, text_hidden, lines = screen()
        record = truth.build(lines, 'x.png', 60, 20, 1, {})
        shifted = values_hidden.copy()
        shifted[2, 2] = (250 - truth.INK_CHANGE + 1,) * 3  # anti-aliasing moved a little, outside every box
        truth.check(record, full, shifted, text_hidden)
        shifted[2, 2] = (250 - truth.INK_CHANGE,) * 3
        with self.assertRaises(truth.TruthError):
            truth.check(record, full, shifted, text_hidden)

    def test_scaled_copy_scales_every_box(self):
        _, _, _, lines = screen()
        record = truth.build(lines, 'x.png', 60, 20, 1, {})
        copy = truth.scaled(record, 0.5, 'y.png', 30, 10)
        self.assertEqual((copy['image'], copy['width'], copy['height']), ('y.png', 30, 10))
        self.assertEqual(copy['lines'][0]['box'], [5, 2, 15, 6])
        self.assertEqual(copy['values'][0]['boxes'], [[14, 2, 6, 6]])
        self.assertEqual(record['lines'][0]['box'], [10, 4, 30, 12], 'the original is left as it was')


if __name__ == '__main__':
    unittest.main()
