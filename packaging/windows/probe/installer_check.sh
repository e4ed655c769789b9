#!/usr/bin/env bash
# Builds the probe installer with makensis, installs it silently under wine, checks the installed
# file, uninstalls it silently and checks that the folder is gone.
# Usage: installer_check.sh installer.nsi OUTDIR   (WINEPREFIX must be set)
set -euo pipefail
script="$1"
out="$2"
: "${WINEPREFIX:?installer_check needs WINEPREFIX}"
mkdir -p "$out"

payload="$out/payload.txt"
echo "installed by the probe installer $(date +%s%N)" >"$payload"
makensis -V2 -DOUTFILE="$out/probe-setup.exe" -DPAYLOAD="$payload" "$script"
file "$out/probe-setup.exe"

dir="$WINEPREFIX/drive_c/Program Files/ORVEN probe"
rm -rf "$dir"
wine "$out/probe-setup.exe" /S
cmp "$payload" "$dir/payload.txt" || { echo "FAIL: installed file differs or is missing"; exit 1; }
[ -f "$dir/uninstall.exe" ] || { echo "FAIL: no uninstaller"; exit 1; }
echo "installed: $(ls "$dir" | tr '\n' ' ')"

# The uninstaller copies itself to the temp folder and returns at once; wait for it to finish.
wine "$dir/uninstall.exe" /S
for _ in $(seq 1 60); do
  [ -e "$dir" ] || break
  sleep 0.5
done
[ ! -e "$dir" ] || { echo "FAIL: still installed: $(ls "$dir")"; exit 1; }
echo "uninstalled"
