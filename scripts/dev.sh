#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/dev.sh run    install what is missing, build, start the window
#   scripts/dev.sh test   install what is missing, build, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
flags=()
# In CI nobody steps through the programs in a debugger: line tables (-g1) are all a backtrace or
# a failed test needs, and the build takes about two thirds of the time of a full -g.
if [ -n "${CI:-}" ]; then flags+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"); fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${flags[@]}" >/dev/null
cmake --build "$build_dir"

# GTK wants a display; without one, run under a private Xvfb.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"; fi
}
export NO_AT_BRIDGE=1

case "${1:-}" in
  run)
    if [ -x "$build_dir/orven-dmx-config" ]; then
      exec "$build_dir/orven-dmx-config"
    fi
    exec "$build_dir/orven-dmx" --help
    ;;
  test)
    with_display ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 300
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
