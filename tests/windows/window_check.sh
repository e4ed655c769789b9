#!/usr/bin/env bash
# The window under wine: started on the X server in DISPLAY (Xvfb), it must show its main window;
# a screenshot of it is kept; Ctrl+Q closes it, and the program ends with exit code 0 after
# printing the three shutdown lines in order. Also: --version and --help print to standard output
# (the window is a GUI program, which Windows gives no console of its own).
# Usage: window_check.sh orven-dmx-config.exe OUTDIR   (WINEPREFIX and DISPLAY must be set)
#   OUTDIR/screenshot-windows.png: the window as it came up.
set -euo pipefail
exe="$1"
out="$2"
: "${DISPLAY:?window_check needs an X server (Xvfb) in DISPLAY}"
: "${WINEPREFIX:?window_check needs WINEPREFIX}"
mkdir -p "$out"
fail() { echo "FAIL: $*"; exit 1; }
lines() { tr -d '\r' <"$1"; }

version=$(wine "$exe" --version 2>/dev/null | tr -d '\r')
[ "$version" = "2.1" ] || fail "--version printed '$version'"
wine "$exe" --help 2>/dev/null | tr -d '\r' | grep -q -- "--port" || fail "--help does not name --port"
echo "ok: --version and --help reach standard output"

# A settings file of an earlier run would change what the window shows: each run starts afresh.
rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/.orven"

wine "$exe" >"$out/window.out" 2>"$out/window.err" &
pid=$!
window=""
for _ in $(seq 1 240); do
  window=$(xdotool search --onlyvisible --name 'DMX Config Tool' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
if [ -z "$window" ]; then
  kill "$pid" 2>/dev/null || true
  cat "$out/window.out" "$out/window.err"
  fail "the window did not appear"
fi
title=$(xdotool getwindowname "$window")
echo "window: $title"
case "$title" in
  "ORVEN™ - DMX Config Tool - V2.1") ;;
  *) kill "$pid" 2>/dev/null || true; fail "unexpected title '$title'" ;;
esac
# Let it paint, then keep a picture of it.
sleep 2
import -window "$window" "$out/screenshot-windows.png"
echo "screenshot: $out/screenshot-windows.png"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers ctrl+q
code=timeout
for _ in $(seq 1 120); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && code=0 || code=$?
    break
  fi
  sleep 0.25
done
if [ "$code" = timeout ]; then
  kill "$pid" 2>/dev/null || true
  fail "the program did not end after Ctrl+Q"
fi
lines "$out/window.out"
[ "$code" = 0 ] || { cat "$out/window.err"; fail "exit code $code"; }
expected=$'UI Exit\nCommunicator Exit\nMain Exit'
[ "$(lines "$out/window.out")" = "$expected" ] || fail "the shutdown lines are not the three, in order"
echo "ok: closed with Ctrl+Q, exit code 0, the three shutdown lines in order"
