"""Draws one screen as a GTK 3 window and reports where its text lies.

Run by the corpus script with a job file: the window is shown, then the
script reads commands on stdin and answers each on stdout once the window is
drawn again:
  (start)  -> {"rect": [x, y, w, h], "lines": [...]}   window and text in device pixels
  values   -> "ready"   values and look-alikes drawn fully transparent
  all      -> "ready"   every text drawn fully transparent
  none     -> "ready"   every text drawn again (the caller checks the window is stable)
  quit
Each line is {"text", "spans", "chars": [[x, y, w, h] per code point]} with
boxes relative to the window's top-left corner. Positions come from the
toolkit's own layout: Pango's cluster extents for labels, entries and tree
cells, the text view's iter locations for text views.
"""

import json
import sys
import time

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
gi.require_version('Pango', '1.0')
from gi.repository import Gdk, GLib, Gtk, Pango  # noqa: E402

from parts import byte_offsets, join  # noqa: E402

HIDDEN_ALPHA = 1  # of 65535: drawn, but no pixel changes
TRANSPARENT = Gdk.RGBA(0, 0, 0, 0)


def pump(seconds=0.25):
    """Lets the window lay out and draw."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
        time.sleep(0.02)


class TextUnit:
    """One piece of text the window shows: its parts, and how to hide them."""

    def __init__(self, parts):
        self.text, self.spans = join(parts)

    def hide_ranges(self, everything):
        if everything is None:
            return []
        if everything:
            return [(0, len(self.text))] if self.text else []
        return [(s['start'], s['end']) for s in self.spans]


def alpha_attrs(text, ranges):
    attrs = Pango.AttrList()
    offsets = byte_offsets(text)
    for start, end in ranges:
        attr = Pango.attr_foreground_alpha_new(HIDDEN_ALPHA)
        attr.start_index = offsets[start]
        attr.end_index = offsets[end]
        attrs.insert(attr)
    return attrs


def pango_rect(rect):
    s = Pango.SCALE
    return (rect.x / s, rect.y / s, rect.width / s, rect.height / s)


def union(a, b):
    if a is None:
        return b
    if b[2] <= 0 or b[3] <= 0:
        return a
    x0, y0 = min(a[0], b[0]), min(a[1], b[1])
    x1, y1 = max(a[0] + a[2], b[0] + b[2]), max(a[1] + a[3], b[1] + b[3])
    return (x0, y0, x1 - x0, y1 - y0)


def layout_lines(layout, unit, origin):
    """The layout's lines with a box per code point: the cluster's logical
    extents joined with its ink, at `origin` (the layout's top-left)."""
    offsets = byte_offsets(unit.text)
    char_of_byte = {b: i for i, b in enumerate(offsets[:-1])}
    boxes = [None] * len(unit.text)
    it = layout.get_iter()
    while True:
        ink, logical = it.get_cluster_extents()
        start = it.get_index()
        box = union(pango_rect(logical), pango_rect(ink))
        if start in char_of_byte:
            boxes[char_of_byte[start]] = box
        if not it.next_cluster():
            break
    out = []
    for n in range(layout.get_line_count()):
        line = layout.get_line_readonly(n)
        first = char_of_byte.get(line.start_index, len(unit.text))
        last = first
        while last < len(unit.text) and offsets[last] < line.start_index + line.length:
            last += 1
        text = unit.text[first:last].rstrip('\n')
        if not text.strip():
            continue
        chars = []
        for i in range(first, first + len(text)):
            b = boxes[i]
            if b is None:  # inside a cluster: the previous code point's box
                b = chars[-1] if chars else (0, 0, 0, 0)
                chars.append(b)
            else:
                chars.append((origin[0] + b[0], origin[1] + b[1], b[2], b[3]))
        spans = [dict(s, start=s['start'] - first, end=s['end'] - first) for s in unit.spans
                 if s['start'] >= first and s['end'] <= first + len(text)]
        out.append({'text': text, 'spans': spans, 'chars': chars})
    return out


def window_origin(widget):
    """Top-left of the widget's allocation in root coordinates."""
    gdk_window = widget.get_window()
    _, wx, wy = gdk_window.get_origin()
    alloc = widget.get_allocation()
    if widget.get_has_window():
        return wx, wy
    return wx + alloc.x, wy + alloc.y


class WidgetText(TextUnit):
    """A label's or an entry's text, hidden through its Pango attributes."""

    def __init__(self, widget, parts):
        super().__init__(parts)
        self.widget = widget
        widget.set_text(self.text)

    def hide(self, everything):
        if everything is False and not self.spans:
            return  # nothing of it to hide: leave it as it was drawn
        self.widget.set_attributes(alpha_attrs(self.text, self.hide_ranges(everything)))


class LabelText(WidgetText):
    def lines(self):
        # Label layout offsets are in the coordinates of the label's window.
        _, wx, wy = self.widget.get_window().get_origin()
        ox, oy = self.widget.get_layout_offsets()
        return layout_lines(self.widget.get_layout(), self, (wx + ox, wy + oy))


class EntryText(WidgetText):
    def lines(self):
        # Entry layout offsets are relative to the entry's allocation.
        x, y = window_origin(self.widget)
        ox, oy = self.widget.get_layout_offsets()
        return layout_lines(self.widget.get_layout(), self, (x + ox, y + oy))


class TextViewText:
    """A text view's buffer, one unit per buffer line."""

    def __init__(self, view, lines_of_parts, ink):
        self.view = view
        self.ink = ink
        self.units = [TextUnit(p) for p in lines_of_parts]
        buffer = view.get_buffer()
        buffer.set_text('\n'.join(u.text for u in self.units))
        # The cursor at the start: a view re-allocated later scrolls to show
        # its cursor, which set_text leaves at the end.
        buffer.place_cursor(buffer.get_start_iter())
        # Two tags, set once: values and look-alikes, and the rest. Hiding
        # changes the colour the tags draw in; both always name one, as a
        # view left to its theme's colour may draw no text after a change.
        self.value_tag = buffer.create_tag('value', foreground_rgba=ink)
        self.other_tag = buffer.create_tag('other', foreground_rgba=ink)
        for n, unit in enumerate(self.units):
            pos = 0
            for start, end in unit.hide_ranges(False) + [(len(unit.text), len(unit.text))]:
                for tag, a, b in ((self.other_tag, pos, start), (self.value_tag, start, end)):
                    if b > a:
                        buffer.apply_tag(tag, buffer.get_iter_at_line_offset(n, a), buffer.get_iter_at_line_offset(n, b))
                pos = end

    def hide(self, everything):
        for tag, hidden in ((self.value_tag, everything is not None), (self.other_tag, bool(everything))):
            tag.props.foreground_rgba = TRANSPARENT if hidden else self.ink

    def lines(self):
        buffer = self.view.get_buffer()
        _, ox, oy = self.view.get_window(Gtk.TextWindowType.TEXT).get_origin()
        out = []
        for n, unit in enumerate(self.units):
            if not unit.text.strip():
                continue
            chars = []
            for i in range(len(unit.text)):
                rect = self.view.get_iter_location(buffer.get_iter_at_line_offset(n, i))
                x, y = self.view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, rect.x, rect.y)
                chars.append((ox + x, oy + y, rect.width, rect.height))
            text = unit.text.rstrip()
            out.append({'text': text, 'spans': unit.spans, 'chars': chars[:len(text)]})
        return out


class TreeText:
    """The cells of a tree view: text by markup, boxes by laying the same
    markup out as the cell renderer does (padding, vertical centring)."""

    def __init__(self, view, renderer, store, rows, columns):
        self.view, self.renderer, self.store, self.columns = view, renderer, store, columns
        self.cells = [[TextUnit(parts) for parts in row] for row in rows]
        for row in self.cells:
            store.append([GLib.markup_escape_text(u.text) for u in row])

    def hide(self, everything):
        for it, row in zip(self._iters(), self.cells):
            for c, unit in enumerate(row):
                self.store.set_value(it, c, markup_hiding(unit.text, unit.hide_ranges(everything)))

    def _iters(self):
        it = self.store.get_iter_first()
        while it is not None:
            yield it
            it = self.store.iter_next(it)

    def lines(self):
        _, bx, by = self.view.get_bin_window().get_origin()
        xpad, ypad = self.renderer.get_padding()
        _, yalign = self.renderer.get_alignment()
        out = []
        for r, row in enumerate(self.cells):
            path = Gtk.TreePath.new_from_indices([r])
            for c, unit in enumerate(row):
                if not unit.text.strip():
                    continue
                area = self.view.get_cell_area(path, self.columns[c])
                layout = self.view.create_pango_layout(unit.text)
                _, logical = layout.get_pixel_extents()
                height = min(logical.height, area.height - 2 * ypad)
                y_offset = max(0, int(yalign * (area.height - (height + 2 * ypad))))
                origin = (bx + area.x + xpad, by + area.y + y_offset + ypad)
                out.extend(layout_lines(layout, unit, origin))
        return out


def markup_hiding(text, ranges):
    out = ''
    pos = 0
    for start, end in sorted(ranges):
        out += GLib.markup_escape_text(text[pos:start])
        out += f'<span alpha="{HIDDEN_ALPHA}">{GLib.markup_escape_text(text[start:end])}</span>'
        pos = end
    return out + GLib.markup_escape_text(text[pos:])


# --- the windows ------------------------------------------------------------

def colours(style):
    """Text and dimmed text; never black, so a black bar changes every ink pixel."""
    return ('#e6e9ef', '#8d96a5') if style['dark'] else ('#1c2733', '#5b6675')


def rgba(colour):
    out = Gdk.RGBA()
    out.parse(colour)
    return out


def css_for(style):
    ui = f'"{style["ui_font"]}"'
    mono = f'"{style["mono_font"]}"'
    size = style['size']
    ink, dim = colours(style)
    return f"""
* {{ font-family: {ui}; font-size: {size}pt; }}
label, entry, textview text, treeview {{ color: {ink}; }}
.mono, .mono text {{ font-family: {mono}; }}
.dim {{ color: {dim}; }}
.title {{ font-weight: bold; }}
"""


class Screen:
    def __init__(self, content, style):
        self.units = []
        self.style = style
        self.window = Gtk.Window()
        self.window.set_decorated(True)
        bar = Gtk.HeaderBar()
        bar.set_show_close_button(True)
        title = Gtk.Label()
        title.get_style_context().add_class('title')
        self.units.append(LabelText(title, [content['title']]))
        bar.set_custom_title(title)
        self.window.set_titlebar(bar)
        body = getattr(self, 'build_' + content['app'].replace('-', '_'))(content, style)
        self.window.add(body)

    def label(self, parts, xalign=0.0, classes=()):
        label = Gtk.Label()
        label.set_xalign(xalign)
        for c in classes:
            label.get_style_context().add_class(c)
        self.units.append(LabelText(label, parts))
        return label

    def build_gtk_table(self, content, style):
        table = content['table']
        store = Gtk.ListStore(*([str] * len(table['columns'])))
        view = Gtk.TreeView(model=store)
        view.set_grid_lines(Gtk.TreeViewGridLines.BOTH)
        view.set_can_focus(False)
        renderer = Gtk.CellRendererText()
        columns = []
        for c, name in enumerate(table['columns']):
            column = Gtk.TreeViewColumn()
            column.pack_start(renderer, True)
            column.add_attribute(renderer, 'markup', c)
            column.set_widget(self.label([name]))
            column.get_widget().show()
            view.append_column(column)
            columns.append(column)
        self.units.append(TreeText(view, renderer, store, table['rows'], columns))
        view.get_selection().set_mode(Gtk.SelectionMode.NONE)
        return view

    def text_view(self, lines, classes=(), dim=False):
        view = Gtk.TextView()
        view.set_editable(False)
        view.set_cursor_visible(False)
        view.set_can_focus(False)
        view.set_left_margin(8)
        view.set_right_margin(24)
        view.set_top_margin(6)
        view.set_bottom_margin(10)
        for c in classes:
            view.get_style_context().add_class(c)
        self.units.append(TextViewText(view, lines, rgba(colours(self.style)[1 if dim else 0])))
        return view

    def build_gtk_editor(self, content, style):
        box = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL)
        numbers = [[str(n + 1)] for n in range(len(content['lines']))]
        gutter = self.text_view(numbers, ('mono',), dim=True)
        gutter.set_justification(Gtk.Justification.RIGHT)
        gutter.set_left_margin(12)
        gutter.set_right_margin(10)
        box.pack_start(gutter, False, False, 0)
        box.pack_start(Gtk.Separator(orientation=Gtk.Orientation.VERTICAL), False, False, 0)
        box.pack_start(self.text_view(content['lines'], ('mono',)), True, True, 0)
        return box

    def build_gtk_form(self, content, style):
        outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=14)
        outer.set_border_width(18)
        grid = Gtk.Grid(column_spacing=14, row_spacing=10)
        for r, (name, value) in enumerate(content['fields']):
            grid.attach(self.label(name, 1.0, ('dim',)), 0, r, 1, 1)
            entry = Gtk.Entry()
            entry.set_width_chars(max(24, len(join(value)[0]) + 4))
            entry.set_can_focus(False)
            self.units.append(EntryText(entry, value))
            grid.attach(entry, 1, r, 1, 1)
        outer.pack_start(grid, False, False, 0)
        for parts in content['notes']:
            outer.pack_start(self.label(parts), False, False, 0)
        buttons = Gtk.ButtonBox(orientation=Gtk.Orientation.HORIZONTAL, spacing=10)
        buttons.set_layout(Gtk.ButtonBoxStyle.END)
        for name in content['buttons']:
            button = Gtk.Button()
            button.add(self.label([name], 0.5))
            button.set_can_focus(False)
            buttons.add(button)
        outer.pack_end(buttons, False, False, 0)
        return outer

    def build_gtk_mail(self, content, style):
        paned = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL)
        folders = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=10)
        folders.set_border_width(16)
        for name in ['Inbox (12)', 'Starred', 'Sent', 'Drafts', 'Finance', 'Archive']:
            folders.pack_start(self.label([name], 0.0, ('dim',)), False, False, 0)
        paned.pack_start(folders, False, False, 0)
        paned.pack_start(Gtk.Separator(orientation=Gtk.Orientation.VERTICAL), False, False, 0)
        reading = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        reading.set_border_width(16)
        # The headers in a text view of their own: a label whose values are
        # hidden lays the window out again, after which a text view below it
        # may draw no text at all.
        reading.pack_start(self.text_view(content['headers']), False, False, 0)
        reading.pack_start(Gtk.Separator(), False, False, 4)
        reading.pack_start(self.text_view(content['lines']), True, True, 0)
        paned.pack_start(reading, True, True, 0)
        return paned


def apply_settings(style):
    settings = Gtk.Settings.get_default()
    settings.set_property('gtk-application-prefer-dark-theme', bool(style['dark']))
    settings.set_property('gtk-xft-antialias', 1)
    settings.set_property('gtk-xft-hinting', 1)
    settings.set_property('gtk-xft-hintstyle', style['hinting'])
    settings.set_property('gtk-xft-rgba', style['rgba'])
    settings.set_property('gtk-xft-dpi', 96 * 1024)
    settings.set_property('gtk-cursor-blink', False)
    settings.set_property('gtk-enable-animations', False)
    provider = Gtk.CssProvider()
    provider.load_from_data(css_for(style).encode())
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), provider,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        job = json.load(f)
    apply_settings(job['style'])
    screen = Screen(job['content'], job['style'])
    window = screen.window
    window.move(0, 0)
    # Never focused, so it is drawn in one state throughout (a window that
    # gains or loses focus between renders changes colour).
    window.set_accept_focus(False)
    window.show_all()
    window.set_focus(None)
    pump(0.6)
    gdk_window = window.get_window()
    scale = gdk_window.get_scale_factor()
    _, wx, wy = gdk_window.get_origin()
    rect = [wx * scale, wy * scale, gdk_window.get_width() * scale, gdk_window.get_height() * scale]
    lines = []
    for unit in screen.units:
        for line in unit.lines():
            line['chars'] = [[(c[0] - wx) * scale, (c[1] - wy) * scale, c[2] * scale, c[3] * scale]
                             for c in line['chars']]
            lines.append(line)
    print(json.dumps({'rect': rect, 'lines': lines}), flush=True)
    serve(screen)


def serve(screen):
    """Answers the caller's commands while the main loop keeps drawing (the
    caller waits for the window to settle before it captures)."""
    def reply():
        print('ready', flush=True)
        return False

    def on_input(_channel, _condition):
        line = sys.stdin.readline()
        command = line.strip()
        if not line or command == 'quit':
            Gtk.main_quit()
            return False
        for unit in screen.units:
            unit.hide({'values': False, 'all': True}.get(command))
        GLib.timeout_add(200, reply)
        return True

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    Gtk.main()


if __name__ == '__main__':
    main()
