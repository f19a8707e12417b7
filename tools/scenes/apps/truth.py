"""Ground truth of a drawn screen, in the accuracy corpus's JSON form, and the
check that it matches the pixels: whatever the text adds to the window (the
render with text minus the render with the text hidden) lies inside the
boxes, and every box holds some of it."""

import numpy as np

# Sub-pixel filtering and hinting may smear a glyph a pixel past its advance.
BOX_SLACK = 1
# A change smaller than this is a glyph's anti-aliasing moved by a fraction of
# a pixel where a run of text is split differently, not ink.
INK_CHANGE = 24


class TruthError(Exception):
    pass


def union(boxes):
    x0 = min(b[0] for b in boxes)
    y0 = min(b[1] for b in boxes)
    x1 = max(b[0] + b[2] for b in boxes)
    y1 = max(b[1] + b[3] for b in boxes)
    return [x0, y0, x1 - x0, y1 - y0]


def text_box(chars, text, start, end):
    """Box of the characters start..end, ignoring white space at either end."""
    while start < end and text[start].isspace():
        start += 1
    while end > start and text[end - 1].isspace():
        end -= 1
    boxes = [c for c in chars[start:end] if c[2] > 0 and c[3] > 0]
    return union(boxes) if boxes else None


def rounded(box):
    return [round(v, 2) for v in box]


def build(lines, image_name, width, height, seed, extra):
    """lines: [{text, spans, chars}] from a window; returns the JSON record."""
    record = {'image': image_name, 'width': width, 'height': height, 'seed': seed, **extra,
              'lines': [], 'values': [], 'lookalikes': []}
    values = {}
    for line in lines:
        box = text_box(line['chars'], line['text'], 0, len(line['text']))
        if box is None:
            continue
        index = len(record['lines'])
        record['lines'].append({'text': line['text'], 'box': rounded(box)})
        for span in line['spans']:
            part_box = rounded(text_box(line['chars'], line['text'], span['start'], span['end']))
            part = line['text'][span['start']:span['end']]
            if 'look' in span:
                record['lookalikes'].append({'what': span['look'], 'text': part, 'boxes': [part_box],
                                             'lines': [index]})
                continue
            if span['id'] not in values:
                values[span['id']] = {'kind': span['v'], 'parts': [], 'boxes': [], 'lines': []}
                record['values'].append(values[span['id']])
            value = values[span['id']]
            value['parts'].append(part)
            value['boxes'].append(part_box)
            value['lines'].append(index)
    for value in record['values']:
        value['text'] = '\n'.join(value.pop('parts'))
    record['values'] = [{'kind': v['kind'], 'text': v['text'], 'boxes': v['boxes'], 'lines': v['lines']}
                        for v in record['values']]
    return record


def box_mask(shape, boxes, slack=BOX_SLACK):
    mask = np.zeros(shape[:2], dtype=bool)
    for x, y, w, h in boxes:
        x0 = max(0, int(np.floor(x)) - slack)
        y0 = max(0, int(np.floor(y)) - slack)
        x1 = min(shape[1], int(np.ceil(x + w)) + slack)
        y1 = min(shape[0], int(np.ceil(y + h)) + slack)
        mask[y0:y1, x0:x1] = True
    return mask


def ink_changes(a, b):
    """Where two renders differ by ink, not by a shifted anti-aliasing level."""
    return np.any(np.abs(a.astype(np.int16) - b.astype(np.int16)) >= INK_CHANGE, axis=2)


def check_difference(shown, hidden, entries, what, slack):
    """entries: [(label, [box, ...])]. Raises TruthError unless every pixel the
    text changes lies in a box (grown by slack) and every entry changes some pixel."""
    diff = ink_changes(shown, hidden)
    if not diff.any():
        raise TruthError(f'hiding the {what} changes nothing')
    allowed = box_mask(diff.shape, [b for _, boxes in entries for b in boxes], slack)
    stray = diff & ~allowed
    if stray.any():
        ys, xs = np.nonzero(stray)
        raise TruthError(f'{int(stray.sum())} pixels of {what} outside every box, '
                         f'first at ({xs[0]}, {ys[0]}), around x {xs.min()}..{xs.max()} y {ys.min()}..{ys.max()}')
    for label, boxes in entries:
        if not box_mask(diff.shape, boxes, 0).__and__(diff).any():
            raise TruthError(f'no ink of {what} "{label}" in its box {boxes}')


def check(record, full, values_hidden, text_hidden, scale=1):
    """scale: device pixels per layout pixel, which the slack grows with."""
    slack = BOX_SLACK * scale
    check_difference(full, text_hidden, [(l['text'], [l['box']]) for l in record['lines']], 'text', slack)
    marked = [(v['text'], v['boxes']) for v in record['values']] + \
             [(l['text'], l['boxes']) for l in record['lookalikes']]
    check_difference(full, values_hidden, marked, 'values', slack)


def scaled(record, factor, image_name, width, height):
    """The record for a copy of the screen resized by factor."""
    s = lambda box: rounded([v * factor for v in box])  # noqa: E731
    out = dict(record, image=image_name, width=width, height=height)
    out['lines'] = [dict(l, box=s(l['box'])) for l in record['lines']]
    out['values'] = [dict(v, boxes=[s(b) for b in v['boxes']]) for v in record['values']]
    out['lookalikes'] = [dict(l, boxes=[s(b) for b in l['boxes']]) for l in record['lookalikes']]
    return out
