#!/usr/bin/env bash
# The test suite under the sanitizers:
#   asan  build-asan, AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer, the whole
#         suite (core and window tests, the window under a private Xvfb when there is no display)
#   tsan  build-tsan, ThreadSanitizer, no window: the core tests, among them the cable,
#         communicator, firmware transfer and orven-dmx tests that drive the sender thread
# Usage: scripts/ci-sanitizers.sh [asan|tsan|all]   (default all)
# Both phases run even when the first fails; the exit status is non-zero when either failed.
# Environment: SAN_BUILD_TYPE (default RelWithDebInfo), SAN_FLAGS (that build type's compiler flags,
# default -O1 -g1 -DNDEBUG), ASAN_BUILD_DIR, TSAN_BUILD_DIR, JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

what=${1:-all}
case "$what" in
  asan|tsan|all) ;;
  *) echo "usage: $0 [asan|tsan|all]" >&2; exit 2 ;;
esac

scripts/install-deps.sh

build_type=${SAN_BUILD_TYPE:-RelWithDebInfo}
asan_dir=${ASAN_BUILD_DIR:-build-asan}
tsan_dir=${TSAN_BUILD_DIR:-build-tsan}
jobs=${JOBS:-2}
supp="$root/tests/sanitizers"

# GTK wants a display; without one, run under a private Xvfb (as scripts/dev.sh does).
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"; fi
}
export NO_AT_BRIDGE=1

# Whole sanitizer reports in the log of a failed test, not ctest's first few kilobytes.
ctest_args=(--output-on-failure --test-output-size-failed 1000000 -j"$jobs" --timeout 300)

# Every report, from every process (a test's own, or a program it starts), goes to a file in
# the phase's log folder as well as to the exit status: a test that expects the companion to
# exit with 1 would otherwise take a sanitizer's exit for the expected failure.
# Options given by the caller come last and win.
caller_asan=${ASAN_OPTIONS:-} caller_lsan=${LSAN_OPTIONS:-}
caller_ubsan=${UBSAN_OPTIONS:-} caller_tsan=${TSAN_OPTIONS:-}
sanitizer_env() {
  local logs=$1
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:log_path=$logs/asan${caller_asan:+:$caller_asan}"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${caller_lsan:+:$caller_lsan}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan${caller_ubsan:+:$caller_ubsan}"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:log_path=$logs/tsan${caller_tsan:+:$caller_tsan}"
}

# run_tests DIR CTEST-PREFIX...: ctest in DIR, then fails if any process left a report.
run_tests() {
  local dir=$1; shift
  local logs
  case "$dir" in
    /*) logs="$dir/sanitizer-logs" ;;
    *) logs="$root/$dir/sanitizer-logs" ;;
  esac
  rm -rf "$logs" && mkdir -p "$logs"
  sanitizer_env "$logs"
  local rc=0
  "$@" ctest --test-dir "$dir" "${ctest_args[@]}" || rc=$?
  local reports
  reports=$(grep -lE 'ERROR: [A-Za-z]+Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$logs"/* 2>/dev/null || true)
  if [ -n "$reports" ]; then
    local f
    for f in $reports; do echo "--- $f"; cat "$f"; done
    echo "sanitizer reports: $(echo "$reports" | wc -l) process(es), see $logs" >&2
    [ "$rc" -ne 0 ] || rc=1
  fi
  return "$rc"
}

failed=()
summary=()

# phase NAME COMMAND...: runs the command, records its time and whether it passed.
phase() {
  local name=$1; shift
  echo "=== $name"
  local start=$SECONDS rc=0
  "$@" || rc=$?
  local took=$((SECONDS - start))
  if [ "$rc" -eq 0 ]; then
    summary+=("$(printf '%-12s %4d s  ok' "$name" "$took")")
  else
    summary+=("$(printf '%-12s %4d s  FAILED (exit %d)' "$name" "$took" "$rc")")
    failed+=("$name")
  fi
  return "$rc"
}

# The sanitizers' usual optimisation, and line tables: a report needs files and lines, not what a
# debugger reads; the build takes half the time of -O2 -g.
san_flags=${SAN_FLAGS:--O1 -g1 -DNDEBUG}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
        -DCMAKE_CXX_FLAGS_"$(echo "$build_type" | tr '[:lower:]' '[:upper:]')"="$san_flags" \
        -DORVEN_BUILD_TESTS=ON -DORVEN_BUILD_BENCHMARKS=OFF -DORVEN_BUILD_FUZZERS=OFF "$@" >/dev/null &&
    cmake --build "$dir"
}

if [ "$what" = asan ] || [ "$what" = all ]; then
  if phase asan-build build "$asan_dir" -DORVEN_SANITIZE=address,undefined -DORVEN_BUILD_GUI=ON; then
    # The window tests are listed by running their binary, so ctest itself needs the display.
    phase asan-test run_tests "$asan_dir" with_display || true
  fi
fi

if [ "$what" = tsan ] || [ "$what" = all ]; then
  if phase tsan-build build "$tsan_dir" -DORVEN_SANITIZE=thread -DORVEN_BUILD_GUI=OFF; then
    phase tsan-test run_tests "$tsan_dir" || true
  fi
fi

echo "=== sanitizer runs"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
