#!/usr/bin/env bash
# Builds the benchmark target (Release) and runs it, ending with the table of figures for
# docs/performance.md. Not part of the test run; it takes about two and a half minutes (the
# firmware transfer close to 30 s, the window's start-up, paired with its floor and a minimal
# frame, about 80 s). Arguments are passed on to the benchmark program, e.g.
#   scripts/bench.sh --show-runs                 also print Google Benchmark's own listing
#   scripts/bench.sh --benchmark_filter=Crc16    run only some benchmarks
#   ORVEN_BENCH_STARTS=41 scripts/bench.sh --benchmark_filter=Window   more starts of each program
# The figures depend on the machine and its load: run it on a quiet machine, or read the window's
# figures as ratios to its floor, measured in the same turns.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${BUILD_DIR:-build-release}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVEN_BUILD_TESTS=ON -DORVEN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build_dir" --target orven_bench

# The window figures need a display; without one, run under a private Xvfb.
export NO_AT_BRIDGE=1
if [ -n "${DISPLAY:-}" ]; then
  exec "$build_dir/bench/orven_bench" "$@"
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build_dir/bench/orven_bench" "$@"
fi
