#!/usr/bin/env bash
# Takes the window's screenshots in docs/ from the real programs, as a user sees them, on a private
# X server with orven-dmx monitor's virtual cable in place of a Config Cable:
#
#   docs/screenshot.png                      the main window, connected
#   docs/firmware-assistant.png              Extras > Update Firmware…, half way through a transfer
#   docs/firmware-assistant-done.png         the same once the file is on the line, with its SHA-256
#   docs/rig-window.png                      Extras > Rig…, a re-patch file opened and planned
#   docs/bench-assistant.png                 Extras > Address Tubes One by One…, two tubes done
#   docs/screenshot-de.png                   the main window in German, connected
#   docs/firmware-assistant-de.png           the firmware assistant in German, once the file is sent
#   docs/rig-window-de.png                   the rig window in German, rows with problems
#   docs/screenshot-small-screen.png         the main window on a 1366 x 768 screen with a desktop
#                                            panel and the text 1.5 times as large: its sections scroll
#
# Usage: scripts/make_screenshots.sh [BUILD_DIR, default build] [OUT_DIR, default docs]
# Needs what the tests need (scripts/install-deps.sh) and xdotool and imagemagick (Debian) to press
# the keys and take the pictures. The window is driven from the keyboard alone: Ctrl+U, Return,
# Alt+Y for the question.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "make_screenshots: $tool is missing (Debian: xvfb, xdotool, imagemagick, python3)" >&2; exit 1; }
done
[ -x "$build/orven-dmx-config" ] && [ -x "$build/orven-dmx" ] || { echo "make_screenshots: build $build first" >&2; exit 1; }
mkdir -p "$out"

# A short, readable folder: the pictures show the firmware file's path.
work=$(mktemp -d /tmp/stage.XXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server: WIDTHxHEIGHT; sets DISPLAY.
start_display() {
  exec 5> >(cat >"$work/display")
  Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec 5>&-
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
  rm -f "$work/display"
}

# The virtual cable; sets DEVICE.
start_cable() {
  "$build/orven-dmx" monitor --pty >"$work/monitor" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do grep -q "virtual cable:" "$work/monitor" 2>/dev/null && break; sleep 0.1; done
  DEVICE=$(sed -n 's/^virtual cable: //p' "$work/monitor" | head -1)
}

# The window with a fresh HOME that scans and connects at start and remembers a firmware file;
# sets WINDOW (its X window).
start_window() {
  export HOME="$work/home"
  rm -rf "$HOME"
  mkdir -p "$HOME/.orven" "$HOME/.local/share" "$work/firmware"
  head -c 24576 /dev/urandom >"$work/firmware/tube-2.1.bin"
  printf '[SETTINGS]\nauto_scan = True\nauto_connect = True\nfirmware_file = %s\n' \
    "$work/firmware/tube-2.1.bin" >"$HOME/.orven/dmx_config.ini"
  xdotool mousemove 1 1  # off the window: no tooltip in the pictures
  NO_AT_BRIDGE=1 GDK_CORE_DEVICE_EVENTS=1 "$build/orven-dmx-config" --port "$DEVICE" >"$work/window.out" 2>&1 &
  PROGRAM=$!
  pids+=($PROGRAM)
  WINDOW=
  for _ in $(seq 1 100); do
    WINDOW=$(xdotool search --pid "$PROGRAM" --onlyvisible --name "${WINDOW_TITLE:-DMX Config Tool}" 2>/dev/null | head -1 || true)
    [ -n "$WINDOW" ] && break
    sleep 0.1
  done
  [ -n "$WINDOW" ] || { echo "make_screenshots: the window did not appear:" >&2; cat "$work/window.out" >&2; exit 1; }
  sleep 2  # the automatic scan and connect
  # Without a window manager, what lay under the scan's busy box is drawn again only when
  # something there changes: the pointer passes over it once.
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.5
  xdotool mousemove 1 1
  sleep 1.5  # and the tooltip it raised is gone
}

# The program's window of `title` (a dialog), or nothing.
find_window() { xdotool search --pid "$PROGRAM" --onlyvisible --name "$1" 2>/dev/null | tail -1 || true; }

# Closes the firmware assistant and opens the rig window from the main window (Ctrl+R); sets rig.
open_rig_window() {
  xdotool key Escape   # the firmware assistant closes
  sleep 0.5
  xdotool windowfocus --sync "$WINDOW"
  xdotool key ctrl+r
  sleep 1
  rig=$(find_window "^Rig")
  [ -n "$rig" ] || { echo "make_screenshots: Ctrl+R opened no rig window$1" >&2; exit 1; }
}

# ---- The main window and the firmware assistant ---------------------------------------------------
start_display 1280x1024
start_cable
start_window
import -window "$WINDOW" "$out/screenshot.png"

xdotool windowfocus --sync "$WINDOW"
xdotool key ctrl+u
sleep 1
assistant=$(find_window "Update Firmware")
[ -n "$assistant" ] || { echo "make_screenshots: Ctrl+U opened no firmware assistant" >&2; exit 1; }
xdotool key Return   # Start
sleep 1
xdotool key alt+y    # the question: Yes
sleep 5              # Enter Bootloader, the 2 s wait, part of the file
import -window "$assistant" "$out/firmware-assistant.png"
for _ in $(seq 1 200); do
  grep -q "firmware to all ended" "$work/monitor" && break
  sleep 0.1
done
sleep 0.5
import -window "$assistant" "$out/firmware-assistant-done.png"
grep "firmware to all ended" "$work/monitor" | tail -1

# ---- The rig window and the addressing assistant --------------------------------------------------
cat >"$work/stage.csv" <<'RIG'
address,from,label,tube_type,led_mode,rgb,white,tw,blackout,mode
1,5,truss 1 left,RGBW Tube,RGB (Static),"255,128,0",,,5min,live
5,1,truss 1 right,RGBW Tube,RGBW (8Bit),,,,,live
9,13,truss 2 left,RGBW Tube,W (Static),,200,,,live
13,9,truss 2 right,RGBW Tube,RGBW (8Bit),,,,,
15,,truss 2 spot,RGBW Tube,RGB (Static),"0,0,255",,,,live
17,,floor left,TW Tube,TW (Static),,,"128,64",,live
19,,floor right,TW Tube,TW (8Bit),,,,,live
RIG
open_rig_window ""
xdotool key alt+o
sleep 1
xdotool type --delay 0 "$work/stage.csv"   # at once: the file dialog's completion waits
sleep 0.5
xdotool key Return
sleep 1
xdotool key alt+p    # Plan
sleep 0.5
xdotool mousemove 1 1
import -window "$(find_window "^Rig")" "$out/rig-window.png"
xdotool key alt+l    # Close
sleep 0.5
xdotool windowfocus --sync "$WINDOW"
xdotool key ctrl+b
sleep 1
bench=$(find_window "Address Tubes One by One")
[ -n "$bench" ] || { echo "make_screenshots: Ctrl+B opened no addressing assistant" >&2; exit 1; }
xdotool key space
sleep 1
xdotool key space
sleep 1
import -window "$bench" "$out/bench-assistant.png"
xdotool key Escape
sleep 0.5
# ---- The window in German (the desktop's language) ----------------------------------------------
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
start_display 1280x1024
start_cable
LANGUAGE=de LANG=de_DE.UTF-8 WINDOW_TITLE="DMX-Konfigurationstool" start_window
import -window "$WINDOW" "$out/screenshot-de.png"
xdotool windowfocus --sync "$WINDOW"
xdotool key ctrl+u
sleep 1
assistant=$(find_window "Firmware aktualisieren")
[ -n "$assistant" ] || { echo "make_screenshots: Ctrl+U opened no firmware assistant in German" >&2; exit 1; }
xdotool key Return   # Starten
sleep 1
xdotool key alt+j alt+y  # the question: Ja (the toolkit's label; GTK's own "Yes" when its catalog is not read)
for _ in $(seq 1 200); do
  [ "$(grep -c "firmware to all ended" "$work/monitor")" -ge 1 ] && break
  sleep 0.1
done
sleep 0.5
import -window "$assistant" "$out/firmware-assistant-de.png"
# The rig window in German with problems: a column it does not know, two tubes whose channels may
# overlap, and an address typed out of range in the third row.
cat >"$work/stage-de.csv" <<'RIG'
address,label,tube_type,led_mode,rgb,farbe
1,Traverse links,RGBW Tube,RGB (Static),"255,128,0",rot
2,Traverse rechts,RGBW Tube,RGBW (8Bit),,
9,Boden,TW Tube,TW (8Bit),,
RIG
open_rig_window " in German"
xdotool key alt+f    # Öffnen
sleep 1
xdotool type --delay 0 "$work/stage-de.csv"
sleep 0.5
xdotool key Return
sleep 1
xdotool key Down Down Right Right   # the third row's address
xdotool type --delay 0 "600"
xdotool key Return
sleep 0.5
xdotool mousemove 1 1
import -window "$(find_window "^Rig")" "$out/rig-window-de.png"

# ---- A small screen with large text --------------------------------------------------------------
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
start_display 1366x768
# What a desktop with a 36-pixel panel announces (EWMH): the window takes what is left.
python3 - "$work/desktop-ready" <<'PYTHON' &
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
check = x.XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0)
atom = lambda name: x.XInternAtom(d, name.encode(), 0)
XA_ATOM, XA_CARDINAL, XA_WINDOW = 4, 6, 33
def cardinals(window, name, kind, values):
    data = (ctypes.c_long * len(values))(*values)
    x.XChangeProperty(d, window, atom(name), kind, 32, 0, data, len(values))
cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [check])
cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [check])
name = b"desktop"
x.XChangeProperty(d, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, 0, name, len(name))
cardinals(root, "_NET_SUPPORTED", XA_ATOM, [atom(n) for n in ("_NET_WORKAREA", "_NET_CURRENT_DESKTOP",
                                                           "_NET_NUMBER_OF_DESKTOPS", "_NET_SUPPORTING_WM_CHECK")])
cardinals(root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, [1])
cardinals(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, [0])
cardinals(root, "_NET_WORKAREA", XA_CARDINAL, [0, 0, 1366, 768 - 36])
x.XSync(d, 0)
open(sys.argv[1], "w").close()
time.sleep(3600)
PYTHON
pids+=($!)
for _ in $(seq 1 50); do [ -e "$work/desktop-ready" ] && break; sleep 0.1; done
start_cable
GDK_DPI_SCALE=1.5 start_window
import -window "$WINDOW" "$out/screenshot-small-screen.png"
echo "make_screenshots: $out/screenshot.png $out/firmware-assistant.png $out/firmware-assistant-done.png" \
  "$out/rig-window.png" "$out/bench-assistant.png" \
  "$out/screenshot-de.png $out/firmware-assistant-de.png $out/rig-window-de.png $out/screenshot-small-screen.png"
