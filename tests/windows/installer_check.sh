#!/usr/bin/env bash
# The installer under wine: installed silently, the programs, their pictures, the Start-menu entry
# and the uninstaller are in place and the installed programs run; then uninstalled silently, and
# all of it is gone again.
# Usage: installer_check.sh orven-dmx-config-<version>-setup-x64.exe   (WINEPREFIX must be set)
set -euo pipefail
installer="$1"
: "${WINEPREFIX:?installer_check needs WINEPREFIX}"
fail() { echo "FAIL: $*"; exit 1; }

product="ORVEN DMX Config Tool"
dir="$WINEPREFIX/drive_c/Program Files/$product"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
rm -rf "$dir"

wine "$installer" /S
for f in orven-dmx-config.exe orven-dmx.exe uninstall.exe res/logo_sm.png res/gradient_w.png \
         res/gradient_tw.png res/icon.png res/icons/16x16/orven-dmx-config.png help/orven-dmx-config.html; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
[ -f "$shortcut" ] || fail "no Start-menu entry ($shortcut)"
wine reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' | grep -q 'uninstall.exe' \
  || fail "no uninstaller registered under $key"
echo "installed: $(cd "$dir" && find . -type f | sort | tr '\n' ' ')"

# The installed programs run from there.
[ "$(wine "$dir/orven-dmx-config.exe" --version 2>/dev/null | tr -d '\r')" = "2.1" ] \
  || fail "the installed window program does not say its version"
wine "$dir/orven-dmx.exe" --version 2>/dev/null | tr -d '\r' | grep -q "2\.1" \
  || fail "the installed companion does not say its version"
echo "ok: the installed programs run"

# The uninstaller copies itself to the temporary folder, starts that copy and returns at once.
wine "$dir/uninstall.exe" /S
for _ in $(seq 1 120); do
  [ -e "$dir" ] || break
  sleep 0.25
done
[ ! -e "$dir" ] || fail "still installed: $(cd "$dir" && find . | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstaller is still registered"; fi
echo "ok: uninstalled, nothing left behind"
