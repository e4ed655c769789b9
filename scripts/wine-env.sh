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
wineserver -p </dev/null >/dev/null 2>&1
# (system.reg is no sign of a ready prefix: a persistent server writes it late)
if [ ! -f "$WINEPREFIX/.orven-wineboot-done" ]; then
  if wineboot -i </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
    touch "$WINEPREFIX/.orven-wineboot-done"
  else
    echo "wine-env: wineboot -i failed, see $WINEPREFIX/wineboot.log" >&2
  fi
fi

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$wine_env_made_prefix" ] && [ "$wine_env_made_prefix" = "$WINEPREFIX" ]; then
    rm -rf "$wine_env_made_prefix"
  fi
}
