#!/usr/bin/env bash
# The program as a user runs it, on the test's X display with a window
# manager: started with a screenshot on its command line it scans it with the
# real models, exports through the native save dialog (the file name typed
# with xdotool), copies the result to the clipboard (read back with xclip),
# hides on close while the process lives on, takes a second launch's file and
# quits on SIGTERM.
#
# Usage: desktop_session_test.sh PROGRAM WATCHDOG_SECONDS
# PROGRAM is the test build of the program, whose window title follows the
# page: "Murkline · {regions} regions · {status}". Each wait below ends as soon
# as its condition holds; WATCHDOG_SECONDS only stops a hang.
set -euo pipefail

program=$1
watchdog=${2:-300}
source_dir=$(pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
[ -n "${DISPLAY:-}" ] || skip "no display"
for tool in xdotool xclip openbox python3; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[ -f assets/models/text-detection.onnx ] || skip "no OCR models in assets/models"

work=$(mktemp -d "${TMPDIR:-/tmp}/murkline-desktop-XXXXXX")
mkdir -p "$work/home" "$work/runtime" "$work/out"
chmod 700 "$work/runtime"
cp ui/browser/fixture/screenshot.png "$work/terminal.png"
cp assets/icons/128x128.png "$work/icon.png"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "window titles:" >&2
  xdotool search --name 'Murkline' getwindowname %@ 2>/dev/null >&2 || true
  echo "program output:" >&2
  tail -n 30 "$work/murkline.log" >&2 2>/dev/null || true
  exit 1
}

# wait_for DESCRIPTION COMMAND...: runs COMMAND until it succeeds.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + watchdog))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within ${watchdog} s"
    sleep 0.2
  done
}

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
# Toolkit leaks at exit are not this test's business.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# An X server that resets when its last client leaves refuses connections for
# a moment, so a window manager started just then cannot open the display:
# it is started again, a few times at most.
wm_starts=0
start_wm() {
  wm_starts=$((wm_starts + 1))
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  wm=$!
  pids+=("$wm")
}
wm_ready() {
  if ! kill -0 "$wm" 2>/dev/null; then
    [ "$wm_starts" -lt 5 ] || fail "the window manager ended $wm_starts times: $(tail -n 5 "$work/openbox.log")"
    start_wm
    return 1
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
start_wm
wait_for "window manager" wm_ready

"$program" "$work/terminal.png" >"$work/murkline.log" 2>&1 &
murkline=$!
pids+=("$murkline")

title() { xdotool getwindowname "$window" 2>/dev/null; }
find_window() {
  kill -0 "$murkline" 2>/dev/null || fail "the program ended before its window showed"
  window=$(xdotool search --onlyvisible --name '^Murkline' 2>/dev/null | head -n 1) && [ -n "$window" ]
}
title_matches() { [[ "$(title)" =~ $1 ]]; }

# 1. The launch file is scanned and its regions arrive.
wait_for "main window" find_window
wait_for "finished scan" title_matches ' regions · [0-9]+ detections? · '
regions=$(title | sed -E 's/^Murkline · ([0-9]+) regions.*/\1/')
[ "$regions" -gt 0 ] || fail "the scan found nothing: $(title)"
echo "scanned: $(title)"

# 2. BURN through the native save dialog, the file name typed as a user would.
# Keys go to whichever window has the focus, so each step is repeated until
# its effect shows: the dialog open, the name in its entry (read back through
# the clipboard), the window hidden.
save_dialog() { dialog=$(xdotool search --onlyvisible --name '^Save$' 2>/dev/null | head -n 1) && [ -n "$dialog" ]; }
ask_for_export() {
  save_dialog && return 0
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  # A click on the status bar gives the page the keyboard without touching the image.
  xdotool mousemove --window "$window" 640 828 click 1
  xdotool key --clearmodifiers ctrl+shift+e
  sleep 0.5
  save_dialog
}
wait_for "save dialog" ask_for_export
target="$work/out/redacted.png"
name_typed() {
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$target"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$target" ]
}
wait_for "file name in the save dialog" name_typed
xdotool key --clearmodifiers Return
wait_for "export status" title_matches ' · Exported redacted\.png · copied to clipboard$'
[ -s "$work/out/redacted.png" ] || fail "no exported file"

png_size() {
  python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
assert d[:8]==b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}
[ "$(png_size "$work/out/redacted.png")" = "900x560" ] || fail "exported $(png_size "$work/out/redacted.png")"
cmp -s "$work/terminal.png" "$work/out/redacted.png" && fail "the export is the unredacted source"

# 3. The clipboard holds the same redacted image.
xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
[ "$(png_size "$work/clip.png")" = "900x560" ] || fail "clipboard holds $(png_size "$work/clip.png")"
python3 - "$work/out/redacted.png" "$work/clip.png" <<'EOF' || fail "the clipboard image differs from the export"
import struct, sys, zlib
def pixels(path):
    data = open(path, "rb").read()
    pos, chunks, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", header[:10])
    channels = {2: 3, 6: 4}[colour]
    raw, stride = zlib.decompress(b"".join(chunks)), width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            p = a + b - c
            pred = [0, a, b, (a + b) // 2,
                    a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][kind]
            line[i] = (line[i] + pred) & 0xFF
        rows.append(b"".join(bytes(line[j:j + 3]) for j in range(0, stride, channels)))
        prev = line
    return rows
sys.exit(0 if pixels(sys.argv[1]) == pixels(sys.argv[2]) else 1)
EOF

# 4. Closing hides the window; the program lives on.
hidden() { ! xdotool search --onlyvisible --name '^Murkline' >/dev/null 2>&1; }
close_window() {
  hidden && return 0
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4
  sleep 0.5
  hidden
}
wait_for "hidden window" close_window
kill -0 "$murkline" 2>/dev/null || fail "closing the window ended the program"

# 5. A second launch hands its file over and ends; the window comes back with it.
"$program" "$work/icon.png" >"$work/second.log" 2>&1 || fail "the second launch failed: $(cat "$work/second.log")"
wait_for "window shown again" find_window
wait_for "scan of the second file" title_matches '^Murkline · 0 regions · No detections'
kill -0 "$murkline" 2>/dev/null || fail "the first instance ended"

# 6. Quit.
kill -TERM "$murkline"
status=0
wait "$murkline" || status=$?
pids=("$wm")
[ "$status" -eq 0 ] || fail "the program ended with $status: $(tail -n 20 "$work/murkline.log")"
echo "desktop session passed"
