"""Draws one screen as a Qt 5 window and reports where its text lies; the
same protocol as gtk_window.py. Positions come from Qt's own text layout:
each block's QTextLayout in a plain-text edit, and for a table cell a
QTextLayout of the cell's text placed as the item delegate places it (the
style's text margin, vertically centred)."""

import json
import sys
import time

from PyQt5.QtCore import QPoint, QSocketNotifier, Qt, QTimer
from PyQt5.QtGui import QBrush, QColor, QFont, QPalette, QTextCharFormat, QTextCursor, QTextLayout
from PyQt5.QtWidgets import (QAbstractItemView, QApplication, QPlainTextEdit, QStyle, QTableWidget,
                             QTableWidgetItem, QVBoxLayout, QWidget)

from parts import join

TRANSPARENT = QColor(0, 0, 0, 0)


def pump(app, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        app.processEvents()
        time.sleep(0.02)


def palette(dark):
    p = QPalette()
    if dark:
        colours = {QPalette.Window: '#1b1e24', QPalette.Base: '#0f1115', QPalette.AlternateBase: '#161920',
                   QPalette.Text: '#c9d1d9', QPalette.WindowText: '#c9d1d9', QPalette.Button: '#262a31',
                   QPalette.ButtonText: '#c9d1d9'}
    else:
        colours = {QPalette.Window: '#eff0f1', QPalette.Base: '#ffffff', QPalette.AlternateBase: '#f4f6f8',
                   QPalette.Text: '#1f2a1f', QPalette.WindowText: '#1f2a1f', QPalette.Button: '#eff0f1',
                   QPalette.ButtonText: '#1f2a1f'}
    for role, colour in colours.items():
        p.setColor(role, QColor(colour))
    return p


class EditText:
    """A plain-text edit, one unit per block."""

    def __init__(self, edit, lines_of_parts):
        self.edit = edit
        self.units = [join(parts) for parts in lines_of_parts]
        edit.setPlainText('\n'.join(text for text, _ in self.units))

    def hide(self, everything):
        doc = self.edit.document()
        fmt = QTextCharFormat()
        fmt.setForeground(QBrush(TRANSPARENT))
        whole = QTextCursor(doc)
        whole.select(QTextCursor.Document)
        whole.setCharFormat(QTextCharFormat())
        for n, (text, spans) in enumerate(self.units):
            block = doc.findBlockByNumber(n)
            if everything is None:
                continue
            ranges = [(0, len(text))] if everything else [(s['start'], s['end']) for s in spans]
            for start, end in ranges:
                cursor = QTextCursor(doc)
                cursor.setPosition(block.position() + start)
                cursor.setPosition(block.position() + end, QTextCursor.KeepAnchor)
                cursor.mergeCharFormat(fmt)

    def lines(self, window):
        doc = self.edit.document()
        out = []
        for n, (text, spans) in enumerate(self.units):
            text = text.rstrip()
            if not text.strip():
                continue
            block = doc.findBlockByNumber(n)
            geometry = self.edit.blockBoundingGeometry(block).translated(self.edit.contentOffset())
            layout = block.layout()
            if layout.lineCount() != 1:
                raise RuntimeError(f'a line wraps: {text}')
            line = layout.lineAt(0)
            if geometry.y() + line.y() + line.height() > self.edit.viewport().height():
                raise RuntimeError(f'a line is cut off: {text}')
            origin = self.edit.viewport().mapTo(window, QPoint(0, 0))
            x0 = origin.x() + geometry.x() + layout.position().x()
            y = origin.y() + geometry.y() + layout.position().y() + line.y()
            chars = []
            for i in range(len(text)):
                left, right = line.cursorToX(i)[0], line.cursorToX(i + 1)[0]
                chars.append([x0 + left, y, right - left, line.height()])
            out.append({'text': text, 'spans': spans, 'chars': chars})
        return out


class TableText:
    def __init__(self, table, rows):
        self.table = table
        self.cells = [[join(parts) for parts in row] for row in rows]
        table.setRowCount(len(rows))
        table.setColumnCount(len(rows[0]))
        for r, row in enumerate(self.cells):
            for c, (text, _) in enumerate(row):
                item = QTableWidgetItem(text)
                item.setFlags(Qt.ItemIsEnabled)
                table.setItem(r, c, item)

    def hide(self, everything):
        for r, row in enumerate(self.cells):
            for c, (text, spans) in enumerate(row):
                self.table.item(r, c).setData(Qt.ForegroundRole, None)
                if everything is None:
                    continue
                if everything or spans:
                    if spans and (spans[0]['start'] != 0 or spans[-1]['end'] != len(text)):
                        raise RuntimeError(f'a table cell holds more than its value: {text}')
                    self.table.item(r, c).setForeground(QBrush(TRANSPARENT))

    def lines(self, window):
        style = self.table.style()
        margin = style.pixelMetric(QStyle.PM_FocusFrameHMargin, None, self.table) + 1
        origin = self.table.viewport().mapTo(window, QPoint(0, 0))
        out = []
        for r, row in enumerate(self.cells):
            for c, (text, spans) in enumerate(row):
                if not text.strip():
                    continue
                rect = self.table.visualItemRect(self.table.item(r, c))
                layout = QTextLayout(text, self.table.font())
                layout.beginLayout()
                line = layout.createLine()
                line.setLineWidth(rect.width() - 2 * margin)
                layout.endLayout()
                if line.naturalTextWidth() > rect.width() - 2 * margin:
                    raise RuntimeError(f'a cell is too narrow for {text}')
                height = round(line.height())
                y = origin.y() + rect.y() + (rect.height() - height) // 2
                x0 = origin.x() + rect.x() + margin
                chars = []
                for i in range(len(text)):
                    left, right = line.cursorToX(i)[0], line.cursorToX(i + 1)[0]
                    chars.append([x0 + left, y, right - left, height])
                out.append({'text': text, 'spans': spans, 'chars': chars})
        return out


def build(content, style):
    window = QWidget()
    window.setWindowTitle(content['title'])
    box = QVBoxLayout(window)
    box.setContentsMargins(0, 0, 0, 0)
    if content['app'] == 'qt-table':
        table = QTableWidget()
        table.horizontalHeader().setVisible(False)
        table.verticalHeader().setVisible(False)
        table.setShowGrid(True)
        table.setFocusPolicy(Qt.NoFocus)
        table.setSelectionMode(QAbstractItemView.NoSelection)
        table.setHorizontalScrollBarPolicy(Qt.ScrollBarAlwaysOff)
        table.setVerticalScrollBarPolicy(Qt.ScrollBarAlwaysOff)
        rows = [[[name] for name in content['table']['columns']]] + content['table']['rows']
        unit = TableText(table, rows)
        table.resizeColumnsToContents()
        table.resizeRowsToContents()
        width = sum(table.columnWidth(c) for c in range(table.columnCount())) + 2 * table.frameWidth()
        height = sum(table.rowHeight(r) for r in range(table.rowCount())) + 2 * table.frameWidth()
        table.setFixedSize(width, height)
        box.addWidget(table)
        return window, unit
    edit = QPlainTextEdit()
    edit.setReadOnly(True)
    edit.setFocusPolicy(Qt.NoFocus)
    edit.setLineWrapMode(QPlainTextEdit.NoWrap)
    edit.setHorizontalScrollBarPolicy(Qt.ScrollBarAlwaysOff)
    edit.setVerticalScrollBarPolicy(Qt.ScrollBarAlwaysOff)
    edit.setFont(QFont(style['mono_font'] if content['app'] == 'qt-log' else style['ui_font'], style['size']))
    unit = EditText(edit, content['lines'])
    metrics = edit.fontMetrics()
    longest = max(metrics.horizontalAdvance(text) for text, _ in unit.units)
    edit.setFixedSize(longest + 40, round(metrics.lineSpacing() * 1.25 * (len(unit.units) + 1)) + 24)
    box.addWidget(edit)
    return window, unit


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        job = json.load(f)
    style = job['style']
    app = QApplication(['murkline-scenes'])
    app.setStyle('Fusion')
    app.setPalette(palette(style['dark']))
    app.setFont(QFont(style['ui_font'], style['size']))
    window, unit = build(job['content'], style)
    window.move(0, 0)
    window.show()
    pump(app, 0.6)
    scale = window.devicePixelRatioF()
    origin = window.mapToGlobal(QPoint(0, 0))
    rect = [origin.x() * scale, origin.y() * scale, window.width() * scale, window.height() * scale]
    lines = unit.lines(window)
    for line in lines:
        line['chars'] = [[v * scale for v in c] for c in line['chars']]
    print(json.dumps({'rect': rect, 'lines': lines}), flush=True)

    # Commands are answered while the event loop keeps drawing; the caller
    # waits for the window to settle before it captures.
    def on_input():
        line = sys.stdin.readline()
        command = line.strip()
        if not line or command == 'quit':
            app.quit()
            return
        unit.hide({'values': False, 'all': True}.get(command))
        QTimer.singleShot(200, lambda: print('ready', flush=True))

    notifier = QSocketNotifier(sys.stdin.fileno(), QSocketNotifier.Read)
    notifier.activated.connect(on_input)
    app.exec_()


if __name__ == '__main__':
    main()
