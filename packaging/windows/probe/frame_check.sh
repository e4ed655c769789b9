#!/usr/bin/env bash
# Starts probe_frame.exe under wine on the X server in DISPLAY (Xvfb), takes a screenshot once the
# window is up, closes it with Ctrl+Q and checks the exit code and the printed lines.
# Usage: frame_check.sh probe_frame.exe OUTDIR   (WINEPREFIX and DISPLAY must be set)
set -euo pipefail
exe="$1"
out="$2"
: "${DISPLAY:?frame_check needs an X server (Xvfb) in DISPLAY}"
: "${WINEPREFIX:?frame_check needs WINEPREFIX}"
mkdir -p "$out"

wine "$exe" >"$out/frame.out" 2>"$out/frame.err" &
pid=$!

window=""
for _ in $(seq 1 120); do
  window=$(xdotool search --onlyvisible --name '^Windows probe$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "FAIL: the window did not appear"; cat "$out/frame.out" "$out/frame.err"
  kill "$pid" 2>/dev/null || true
  exit 1
fi
# let the worker thread's label land and the window paint
for _ in $(seq 1 20); do
  grep -q "probe: shown" "$out/frame.out" && break
  sleep 0.25
done
sleep 1
import -window root "$out/frame.png"
echo "screenshot: $out/frame.png"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers ctrl+q

code=timeout
for _ in $(seq 1 60); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && code=0 || code=$?
    break
  fi
  sleep 0.5
done
[ "$code" = timeout ] && kill "$pid" 2>/dev/null
cat "$out/frame.out"
echo "exit code: $code"
[ "$code" = 0 ] || { echo "FAIL: exit code $code"; cat "$out/frame.err"; exit 1; }
for line in "probe: shown" "probe: closing" "probe: exit"; do
  grep -qx "$line" <(tr -d '\r' <"$out/frame.out") || { echo "FAIL: no '$line'"; exit 1; }
done
