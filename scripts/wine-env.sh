# Sets up a private, quiet and fast wine for running the cross-built programs and their tests.
# Source it (bash):
#   . scripts/wine-env.sh [WINEPREFIX]
#   ctest --test-dir build-win          # or: wine prog.exe
#   wine_env_stop                       # ends the wine server; removes a prefix made here
# Without an argument the prefix is a fresh folder under ${TMPDIR:-/tmp}. The prefix is created
# once (wineboot -i) and one persistent wine server is started before any test, so each program
# does not pay the server start-up again. Sets WINEDEBUG=-all (keep yours by exporting it first,
# e.g. WINEDEBUG=-all,warn+comm) and skips the mono and gecko installers.

wine_env_made_prefix=""
if [ -n "${1:-}" ]; then
  export WINEPREFIX="$1"
else
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/orven-wine.XXXXXX")
  export WINEPREFIX
  wine_env_made_prefix="$WINEPREFIX"
fi
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$WINEPREFIX"

# The server keeps nothing of ours open: a test runner waiting for its output would wait for it.
# (It exits with 2 when a server of this prefix is already running: that one is kept.)
wineserver -p </dev/null >/dev/null 2>&1 || true
# (system.reg is no sign of a ready prefix: a persistent server writes it late)
if [ ! -f "$WINEPREFIX/.orven-wineboot-done" ]; then
  if wineboot -i </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
    # Windows draw their own title bars: Xvfb has no window manager to draw them.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
      </dev/null >>"$WINEPREFIX/wineboot.log" 2>&1 || true
    # Debian's wine does not find its own fonts (fonts-wine): without Tahoma and Marlett the
    # window draws in a fallback font and the caption buttons show as "0 1 r".
    if [ -d /usr/share/wine/fonts ]; then
      cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    touch "$WINEPREFIX/.orven-wineboot-done"
  else
    echo "wine-env: wineboot -i failed, see $WINEPREFIX/wineboot.log" >&2
  fi
fi
# wineboot maps the machine's own serial and parallel ports (COM1 -> /dev/ttyS0...): nothing run
# here may open them. Tests map the COM ports they use to pseudo-terminals themselves.
rm -f "$WINEPREFIX"/dosdevices/com[0-9]* "$WINEPREFIX"/dosdevices/lpt[0-9]*

wine_env_stop() {
  # -w: the server writes the registry on its way out; wait for it before removing the prefix
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ -n "$wine_env_made_prefix" ] && [ "$wine_env_made_prefix" = "$WINEPREFIX" ]; then
    rm -rf "$wine_env_made_prefix"
  fi
}
