"""Draws a terminal screen in xterm (Xft fonts) and reports its character
grid: xterm gives every character one cell of fixed size, so a character's
box is its cell, found from the window's size, the border and the grid."""

import os
import subprocess
import tempfile
import time

from parts import blanked, join

BORDER = 8  # xterm's inner border, pixels


def window_geometry(title, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        info = subprocess.run(['xwininfo', '-name', title], capture_output=True, text=True)
        if info.returncode == 0:
            fields = {}
            for raw in info.stdout.splitlines():
                key, _, value = raw.strip().partition(':')
                fields[key] = value.strip()
            if fields.get('Map State') == 'IsViewable':
                return [int(fields[k]) for k in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height')]
        time.sleep(0.1)
    raise RuntimeError(f'xterm window "{title}" did not appear')


class Terminal:
    """One xterm showing fixed text, kept open until closed."""

    def __init__(self, texts, style, cols, rows, title, env):
        self.dir = tempfile.TemporaryDirectory(prefix='murkline-xterm-')
        path = os.path.join(self.dir.name, 'screen.txt')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('\x1b[?25l')  # no cursor
            f.write('\r\n'.join(texts))
        colours = ['-bg', style['bg'], '-fg', style['fg']]
        resources = ['-xrm', 'XTerm*cursorBlink: false', '-xrm', 'XTerm*renderFont: true']
        self.process = subprocess.Popen(
            ['xterm', '-geometry', f'{cols}x{rows}+0+0', '-b', str(BORDER), '-bw', '0', '+sb', '-u8',
             '-fa', style['mono_font'], '-fs', str(style['size']), '-T', title, '-hold', *colours, *resources,
             '-e', 'cat', path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.rect = window_geometry(title)
        time.sleep(0.5)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=20)
        self.dir.cleanup()


def draw(content, style, env, grab, serial):
    """Draws the screen thrice (text, values hidden, all hidden); returns
    (full, values_hidden, text_hidden, lines) with boxes in image pixels."""
    joined = [join(parts) for parts in content['lines']]
    texts = [t for t, _ in joined]
    cols = max(len(t) for t in texts) + 2
    rows = len(texts) + 1
    images = []
    rect = None
    for n, hide in enumerate((None, 'values', 'all')):
        shown = texts if hide is None else [blanked(t, s, hide == 'all') for t, s in joined]
        term = Terminal(shown, style, cols, rows, f'murkline-term-{serial}-{n}', env)
        try:
            if rect is not None and term.rect != rect:
                raise RuntimeError('the terminal changed size between renders')
            rect = term.rect
            images.append(grab(rect))
        finally:
            term.close()
    cell_w = (rect[2] - 2 * BORDER) / cols
    cell_h = (rect[3] - 2 * BORDER) / rows
    if cell_w != int(cell_w) or cell_h != int(cell_h):
        raise RuntimeError(f'the terminal grid does not divide its window: {rect}, {cols}x{rows}')
    lines = []
    for r, (text, spans) in enumerate(joined):
        if not text.strip():
            continue
        text = text.rstrip()
        chars = [[BORDER + c * cell_w, BORDER + r * cell_h, cell_w, cell_h] for c in range(len(text))]
        lines.append({'text': text, 'spans': spans, 'chars': chars})
    return images[0], images[1], images[2], lines
