"""Screen captures from the X server the corpus is drawn on."""

import time

import gi
import numpy as np

gi.require_version('Gdk', '3.0')
from gi.repository import Gdk  # noqa: E402


def grab(rect):
    """The screen's pixels in rect (x, y, w, h) as an H x W x 3 uint8 array."""
    x, y, w, h = (int(v) for v in rect)
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, x, y, w, h)
    if pixbuf is None:
        raise RuntimeError(f'cannot capture {rect}')
    channels = pixbuf.get_n_channels()
    stride = pixbuf.get_rowstride()
    data = np.frombuffer(pixbuf.get_pixels(), dtype=np.uint8)
    rows = [data[r * stride:r * stride + w * channels] for r in range(h)]
    return np.stack(rows).reshape(h, w, channels)[:, :, :3].copy()


def screen_size():
    root = Gdk.get_default_root_window()
    return root.get_width(), root.get_height()


def settled(rect, pause=0.15, attempts=60):
    """The pixels in rect once two captures a pause apart agree: a window
    still drawing is never taken."""
    last = grab(rect)
    for _ in range(attempts):
        time.sleep(pause)
        now = grab(rect)
        if np.array_equal(now, last):
            return now
        last = now
    raise RuntimeError(f'the window at {rect} keeps changing')
