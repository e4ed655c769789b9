#!/usr/bin/env bash
# The Windows build, from a clean clone, and its tests under wine:
#   1. the Debian packages (scripts/install-win-deps.sh) and the cross-built libraries
#      (scripts/build-win-deps.sh: kept in a cache folder, seconds when warm);
#   2. the cross-build with mingw-w64 (warnings are errors), in build-win, and the installer and
#      zip (cmake --build build-win --target windows-packages);
#   3. under wine, in a private prefix with one wine server and an Xvfb display (ctest):
#        the core tests (protocol, line, app and services without pseudo-terminals),
#        the programs needing nothing but Windows' own DLLs,
#        the companion's wire tests on a COM port mapped to a pseudo-terminal,
#        the window: started, a screenshot, closed with Ctrl+Q, the three shutdown lines,
#        the installer: installed and uninstalled silently;
#   4. OUTDIR gets orven-dmx.exe, orven-dmx-config.exe with its pictures beside it (res\), the
#      installer, the zip of both programs with the pictures, and the window's screenshot
#      (docs/screenshot-windows.png is one of these, kept).
# Exits non-zero on the first failure.
# Usage: scripts/ci-windows.sh OUTDIR
#   BUILD_DIR (default build-win) and the cache of build-win-deps.sh (ORVEN_WIN_DEPS_CACHE) may be
#   set; ccache is used when installed.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
OUT="$1"
BUILD="${BUILD_DIR:-$ROOT/build-win}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

started=$(date +%s)
step() { echo "== [$(( $(date +%s) - started )) s] $*"; }
fail() { echo "ci-windows: FAILED: $*" >&2; exit 1; }

# ---- 1. Packages and libraries -------------------------------------------------------------------
step "packages"
"$ROOT/scripts/install-win-deps.sh"
step "cross-built libraries (wxWidgets, libpng, GoogleTest)"
prefix=$("$ROOT/scripts/build-win-deps.sh")

# ---- 2. Cross-build ------------------------------------------------------------------------------
step "cross-build in $BUILD"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR=1
fi
# A build folder configured against other libraries (their options changed, so their prefix did)
# keeps the old wxWidgets paths in its cache: configure it afresh, keeping the objects.
if [ -f "$BUILD/CMakeCache.txt" ] && grep -q '^wxWidgets_CONFIG_EXECUTABLE:' "$BUILD/CMakeCache.txt" &&
   ! grep -qxF "wxWidgets_CONFIG_EXECUTABLE:FILEPATH=$prefix/bin/wx-config" "$BUILD/CMakeCache.txt"; then
  rm -f "$BUILD/CMakeCache.txt"
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-w64.cmake" \
  -DORVEN_WIN_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEN_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DORVEN_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null || fail "configure"
cmake --build "$BUILD" -j 2 || fail "cross-build"
cmake --build "$BUILD" --target windows-packages || fail "installer and zip"

# ---- 3. Tests under wine -------------------------------------------------------------------------
# The X server comes first: wine's desktop process, started with the prefix, keeps the display it
# was started with.
work="$(mktemp -d "${TMPDIR:-/tmp}/orven-ci-windows.XXXXXX")"
xvfb_pid=""
cleanup() {
  if declare -F wine_env_stop >/dev/null; then wine_env_stop; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
. "$ROOT/scripts/wine-env.sh" "$work/wineprefix"

step "tests under wine (prefix $WINEPREFIX, display $DISPLAY)"
ctest --test-dir "$BUILD" --output-on-failure -j 2 --timeout 600 || fail "tests under wine"

# ---- 4. What the build leaves ----------------------------------------------------------------------
step "programs, installer and zip in $OUT"
stage=$(find "$BUILD/packages/stage" -mindepth 1 -maxdepth 1 -type d | head -n1)
[ -n "$stage" ] && [ -f "$stage/orven-dmx-config.exe" ] || fail "no stripped programs in $BUILD/packages/stage"
rm -rf "$OUT/res"
cp -r "$stage/." "$OUT/"
cp "$BUILD"/packages/*.exe "$BUILD"/packages/*.zip "$OUT/"
# The window's screenshot (docs/screenshot-windows.png is one of these, kept).
cp "$BUILD/tests/windows-out/screenshot-windows.png" "$OUT/" || fail "no screenshot of the window"
ls -la "$OUT"
step "done"
