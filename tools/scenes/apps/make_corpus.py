"""Draws the application-window corpus: every screen of lib/app-screens.js as a
real GTK 3, Qt 5 or xterm window on the X server in $DISPLAY, captured, its
ground truth taken from the toolkit's layout and checked against a render
with the text hidden, then written as NAME.png + NAME.json (the format of
tools/scenes/corpus). Copies recompressed as JPEG, downscaled or drawn at
twice the scale follow their originals. Same seed and set, same files.

  make_corpus.py --set corpus|heldout [--out DIR] [--only NAME-PART]
"""

import argparse
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

import capture
import truth
import xterm_window

HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.dirname(HERE)

DARK_TERM = {'bg': '#101216', 'fg': '#cfd6de', 'dark': True}
LIGHT_TERM = {'bg': '#fbfbf8', 'fg': '#1f2a33'}
POWERSHELL = {'bg': '#012456', 'fg': '#eeedf0', 'dark': True}


def style(ui, mono, size, dark=False, rgba='none', hinting='hintslight', **more):
    return {'ui_font': ui, 'mono_font': mono, 'size': size, 'dark': dark, 'rgba': rgba, 'hinting': hinting, **more}


# Each set: its seed and, per screen, how it is drawn. The held-out set uses
# other seeds, fonts and sizes and is never tuned on.
SETS = {
    'corpus': {
        'seed': 2401,
        'screens': {
            'users-table': style('Cantarell', 'DejaVu Sans Mono', 9, rgba='rgb', hinting='hintslight'),
            'env-editor': style('DejaVu Sans', 'DejaVu Sans Mono', 10, hinting='hintfull'),
            'yaml-editor': style('Noto Sans', 'Noto Mono', 11, dark=True, rgba='rgb', hinting='hintslight'),
            'pem-viewer': style('Liberation Sans', 'Liberation Mono', 10, hinting='hintfull'),
            'connection-dialog': style('Liberation Sans', 'Liberation Mono', 11, rgba='rgb', hinting='hintfull'),
            'checkout-form': style('Noto Sans', 'Noto Mono', 12, hinting='hintslight'),
            'mail-client': style('Cantarell', 'DejaVu Sans Mono', 11, dark=True, hinting='hintslight'),
            'ssh-session': style('', 'DejaVu Sans Mono', 10, rgba='rgb', hinting='hintfull', **DARK_TERM),
            'curl-session': style('', 'Liberation Mono', 10, hinting='hintslight', **LIGHT_TERM),
            'powershell-session': style('', 'Noto Mono', 11, rgba='rgb', hinting='hintslight', **POWERSHELL),
            'presentation': style('', 'DejaVu Sans Mono', 20, hinting='hintfull', **DARK_TERM),
            'spreadsheet': style('Liberation Sans', 'Liberation Mono', 8, hinting='hintfull'),
            'log-viewer': style('Noto Sans', 'DejaVu Sans Mono', 9, dark=True, rgba='rgb', hinting='hintslight'),
            'notes-editor': style('DejaVu Sans', 'Noto Mono', 12, hinting='hintfull'),
            'service-log': style('Cantarell', 'DejaVu Sans Mono', 8, dark=True, rgba='rgb', hinting='hintfull'),
            'accounts-grid': style('Noto Sans', 'Noto Mono', 10, dark=True, hinting='hintslight'),
            'deploy-session': style('', 'Liberation Mono', 9, rgba='rgb', hinting='hintslight', **LIGHT_TERM),
        },
        # Copies: (source screen, how); jpeg:Q, scale:PERCENT, hidpi (GTK drawn at GDK_SCALE=2).
        'copies': [('users-table', 'jpeg:75'), ('curl-session', 'jpeg:72'), ('log-viewer', 'scale:80'),
                   ('env-editor', 'scale:76'), ('checkout-form', 'hidpi'), ('spreadsheet', 'jpeg:80'),
                   ('ssh-session', 'scale:75'), ('notes-editor', 'jpeg:70')],
    },
    'heldout': {
        'seed': 7717,
        'screens': {
            'users-table': style('Noto Sans', 'Noto Mono', 10, dark=True, hinting='hintfull'),
            'yaml-editor': style('DejaVu Sans', 'Liberation Mono', 9, rgba='rgb', hinting='hintfull'),
            'connection-dialog': style('Cantarell', 'DejaVu Sans Mono', 10, dark=True, hinting='hintslight'),
            'mail-client': style('Liberation Sans', 'Liberation Mono', 13, rgba='rgb', hinting='hintfull'),
            'curl-session': style('', 'Noto Mono', 12, rgba='rgb', hinting='hintfull', **DARK_TERM),
            'powershell-session': style('', 'Liberation Mono', 14, hinting='hintslight', **POWERSHELL),
            'presentation': style('', 'Liberation Mono', 18, rgba='rgb', hinting='hintslight', **LIGHT_TERM),
            'spreadsheet': style('DejaVu Sans', 'DejaVu Sans Mono', 9, dark=True, rgba='rgb', hinting='hintslight'),
            'log-viewer': style('Liberation Sans', 'Liberation Mono', 10, hinting='hintfull'),
            'notes-editor': style('Noto Sans', 'DejaVu Sans Mono', 11, dark=True, rgba='rgb', hinting='hintslight'),
            'service-log': style('DejaVu Sans', 'Liberation Mono', 9, hinting='hintslight'),
            'deploy-session': style('', 'DejaVu Sans Mono', 8, hinting='hintfull', **DARK_TERM),
        },
        'copies': [('users-table', 'jpeg:78'), ('log-viewer', 'scale:78'), ('connection-dialog', 'hidpi')],
    },
}

RENDERERS = {'gtk': os.path.join(HERE, 'gtk_window.py'), 'qt': os.path.join(HERE, 'qt_window.py')}

FONTCONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>{hinting}</const></edit>
    <edit name="rgba" mode="assign"><const>{rgba}</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>
"""


def toolkit_env(style_, workdir, scale=1):
    """Environment of a drawing process: the style's anti-aliasing and hinting
    through fontconfig (Qt and xterm read it; GTK also gets its settings)."""
    path = os.path.join(workdir, f'fonts-{style_["rgba"]}-{style_["hinting"]}.conf')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(FONTCONFIG.format(hinting=style_['hinting'], rgba=style_['rgba']))
    env = dict(os.environ, FONTCONFIG_FILE=path, GDK_SCALE=str(scale), GDK_DPI_SCALE='1',
               QT_AUTO_SCREEN_SCALE_FACTOR='0', QT_SCALE_FACTOR='1', NO_AT_BRIDGE='1', GTK_THEME='Adwaita')
    if style_['dark']:
        env['GTK_THEME'] = 'Adwaita:dark'
    return env


def draw_toolkit(toolkit, content, style_, env, workdir):
    """Runs a toolkit window process and captures its three renders."""
    job = os.path.join(workdir, 'job.json')
    with open(job, 'w', encoding='utf-8') as f:
        json.dump({'content': content, 'style': style_}, f)
    process = subprocess.Popen([sys.executable, RENDERERS[toolkit], job], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, env=env, text=True, cwd=HERE)
    try:
        first = process.stdout.readline()
        if not first:
            raise RuntimeError(f'the {toolkit} window did not start')
        layout = json.loads(first)
        # The text is drawn once more before the first capture, so that the
        # render with text and its repeat come from the same state (the first
        # draw of sub-pixel text may differ from later ones in a few pixels).
        # A text view does not always redraw text it drew fully transparent,
        # so the all-hidden render comes last.
        images = []
        for command in ('none', 'values', 'none', 'all'):
            process.stdin.write(command + '\n')
            process.stdin.flush()
            if process.stdout.readline().strip() != 'ready':
                raise RuntimeError(f'the {toolkit} window stopped')
            images.append(capture.settled(layout['rect']))
        process.stdin.write('quit\n')
        process.stdin.flush()
        if truth.ink_changes(images[0], images[2]).any():
            raise truth.TruthError('the window drew differently a second time')
    finally:
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return images[0], images[1], images[3], layout['lines']


def toolkit_of(content):
    return content['app'].split('-')[0]


def draw_screen(content, style_, workdir, serial, scale=1):
    env = toolkit_env(style_, workdir, scale)
    toolkit = toolkit_of(content)
    if toolkit == 'xterm':
        return xterm_window.draw(content, style_, env, capture.settled, serial)
    return draw_toolkit(toolkit, content, style_, env, workdir)


def png_bytes(pixels):
    out = io.BytesIO()
    Image.fromarray(pixels).save(out, format='PNG', optimize=True)
    return out.getvalue()


def write_screen(out_dir, name, pixels, record):
    with open(os.path.join(out_dir, f'{name}.png'), 'wb') as f:
        f.write(png_bytes(pixels))
    with open(os.path.join(out_dir, f'{name}.json'), 'w', encoding='utf-8') as f:
        f.write(json.dumps(record, indent=1) + '\n')
    print(f'{name}: {record["width"]}x{record["height"]}, {len(record["lines"])} lines, '
          f'{len(record["values"])} values, {len(record["lookalikes"])} look-alikes', flush=True)


def describe(content, style_, copy=None):
    """How the screen was drawn, kept in its JSON for reading the figures."""
    toolkit = toolkit_of(content)
    info = {'toolkit': toolkit, 'font': style_['mono_font'] if toolkit == 'xterm' else style_['ui_font'],
            'mono_font': style_['mono_font'], 'size_pt': style_['size'],
            'theme': 'dark' if style_['dark'] else 'light', 'rgba': style_['rgba'], 'hinting': style_['hinting']}
    if copy:
        info['copy'] = copy
    return {'drawn': info}


def make_copy(pixels, record, how, name):
    """A recompressed or downscaled copy of a checked screen, boxes to match."""
    kind, _, arg = how.partition(':')
    image = Image.fromarray(pixels)
    if kind == 'jpeg':
        buffer = io.BytesIO()
        image.save(buffer, format='JPEG', quality=int(arg))
        copy = np.asarray(Image.open(io.BytesIO(buffer.getvalue())).convert('RGB'))
        return copy, dict(record, image=f'{name}.png')
    factor = int(arg) / 100
    width, height = round(image.width * factor), round(image.height * factor)
    copy = np.asarray(image.resize((width, height), Image.BILINEAR, reducing_gap=None))
    return copy, truth.scaled(record, width / image.width, f'{name}.png', width, height)


def screen_record(content, style_, pixels, lines, name, seed, copy=None):
    height, width = pixels.shape[:2]
    return truth.build(lines, f'{name}.png', width, height, seed, describe(content, style_, copy))


def draw_checked(content, style_, workdir, serial, name, seed, scale=1, attempts=3):
    """Draws a screen and checks its ground truth against the pixels; a window
    caught mid-draw is drawn again, a mismatch that stays ends the run."""
    for attempt in range(attempts):
        try:
            full, values_hidden, text_hidden, lines = draw_screen(content, style_, workdir, serial, scale)
            record = screen_record(content, style_, full, lines, name, seed, 'hidpi' if scale != 1 else None)
            truth.check(record, full, values_hidden, text_hidden, scale)
            return full, record
        except truth.TruthError as error:
            if attempt + 1 == attempts:
                raise SystemExit(f'{name}: ground truth does not match the window: {error}')
            print(f'{name}: drawing again ({error})', file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--set', choices=sorted(SETS), default='corpus')
    parser.add_argument('--out')
    parser.add_argument('--only')
    args = parser.parse_args()
    spec = SETS[args.set]
    out_dir = args.out or os.path.join(SCENES, 'apps-corpus' if args.set == 'corpus' else 'apps-heldout')
    os.makedirs(out_dir, exist_ok=True)
    contents = json.loads(subprocess.run(['node', os.path.join(SCENES, 'app-content.js'), '--seed', str(spec['seed'])],
                                         check=True, capture_output=True, text=True).stdout)
    by_name = {c['name']: c for c in contents}
    # The pointer off every window: nothing is hovered or focused by it.
    width, height = capture.screen_size()
    subprocess.run(['xdotool', 'mousemove', str(width - 1), str(height - 1)], check=True)
    workdir = tempfile.mkdtemp(prefix='murkline-apps-')
    try:
        drawn = {}
        index = 0
        for name, style_ in spec['screens'].items():
            index += 1
            stem = f'{index:02d}-{name}'
            wanted = not args.only or args.only in stem
            if not wanted and not any(src == name and args.only in f'{src}-{how}' for src, how in spec['copies']):
                continue
            content = by_name[name]
            full, record = draw_checked(content, style_, workdir, index, stem, spec['seed'])
            drawn[name] = (content, style_, full, record)
            if wanted:
                write_screen(out_dir, stem, full, record)
        for how_index, (source, how) in enumerate(spec['copies']):
            if source not in drawn:
                continue
            content, style_, full, record = drawn[source]
            name = f'{len(spec["screens"]) + how_index + 1:02d}-{source}-{how.replace(":", "")}'
            if how == 'hidpi':
                pixels, copy_record = draw_checked(content, style_, workdir, 90 + how_index, name, spec['seed'], 2)
            else:
                pixels, copy_record = make_copy(full, record, how, name)
                copy_record['drawn'] = dict(record['drawn'], copy=how)
            write_screen(out_dir, name, pixels, copy_record)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == '__main__':
    main()
