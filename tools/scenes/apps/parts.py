"""Lines of parts as the screens' text gives them: plain strings, planted
values {v, id, t} and look-alikes {look, t}."""


def join(parts):
    """The line's text and its spans (code-point offsets) of values and look-alikes."""
    text = ''
    spans = []
    for part in parts:
        if isinstance(part, str):
            text += part
            continue
        start = len(text)
        text += part['t']
        span = {'start': start, 'end': len(text)}
        if 'v' in part:
            span.update(v=part['v'], id=part['id'])
        else:
            span['look'] = part['look']
        spans.append(span)
    return text, spans


def byte_offsets(text):
    """UTF-8 byte offset of every code point of the text, and of its end."""
    out = [0]
    for ch in text:
        out.append(out[-1] + len(ch.encode('utf-8')))
    return out


def blanked(text, spans, everything):
    """The text with its spans (or all of it) turned into spaces, for a terminal's
    hidden render: a monospace grid keeps every other character in place."""
    if everything:
        return ''.join(' ' if not ch.isspace() else ch for ch in text)
    chars = list(text)
    for span in spans:
        for i in range(span['start'], span['end']):
            chars[i] = ' '
    return ''.join(chars)
