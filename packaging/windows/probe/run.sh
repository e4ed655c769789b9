#!/usr/bin/env bash
# Proves the Windows cross-build end to end with small stand-alone programs: builds the
# dependencies (scripts/build-win-deps.sh), cross-builds the probes with the mingw-w64 toolchain
# file, and runs them through ctest under wine in a throw-away prefix with one persistent wine
# server and an Xvfb display: the window (screenshot, Ctrl+Q), GoogleTest (and a failing test
# that must fail ctest), an NSIS installer, the DLL imports.
# Usage: packaging/windows/probe/run.sh [BUILDDIR]    (default ${TMPDIR:-/tmp}/orven-win-probe)
#   The screenshot lands in BUILDDIR/out/frame.png.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build="${1:-${TMPDIR:-/tmp}/orven-win-probe}"

"$repo/scripts/install-win-deps.sh"
prefix=$("$repo/scripts/build-win-deps.sh")

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-w64.cmake" -DORVEN_WIN_DEPS_PREFIX="$prefix" \
  "${launcher[@]}"
cmake --build "$build" -j 2

# The X server comes first: wine's desktop process, started with the prefix, keeps the display it
# was started with.
xvfb_pid=""
cleanup() {
  if declare -F wine_env_stop >/dev/null; then wine_env_stop; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
rm -f "$build/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$build/display" ] && break; sleep 0.1; done
[ -s "$build/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n1 "$build/display")"
export DISPLAY

. "$repo/scripts/wine-env.sh"
echo "wine prefix $WINEPREFIX, display $DISPLAY"

ctest --test-dir "$build" -LE must-fail --output-on-failure -j 2
if ctest --test-dir "$build" -L must-fail >"$build/must-fail.log" 2>&1; then
  echo "FAIL: the failing test passed ctest"; cat "$build/must-fail.log"; exit 1
fi
grep -E "tests passed|Failed" "$build/must-fail.log"
echo "ok: the failing test fails ctest"
