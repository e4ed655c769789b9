#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time on a
# copy of its seed corpus. Exits non-zero when a target finds a crash, a hang, a leak or a
# sanitizer report; the input that did it is kept in $BUILD_DIR/fuzz-artifacts/<target>/.
#
#   scripts/ci-fuzz.sh                       # every target, 60 s each
#   FUZZ_SECONDS=10 scripts/ci-fuzz.sh       # shorter
#   FUZZ_JOBS=1 scripts/ci-fuzz.sh           # one target at a time (default: one per core)
#   scripts/ci-fuzz.sh fuzz_decode           # only the targets named
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_decode fuzz_line_decoder fuzz_settings fuzz_companion_decode fuzz_rig fuzz_journal)
fi

for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "ci-fuzz: $tool not found (install clang and libclang-rt-14-dev)" >&2
    exit 2
  fi
done

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEN_BUILD_FUZZERS=ON -DORVEN_BUILD_GUI=OFF -DORVEN_BUILD_TESTS=OFF \
  -DORVEN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --target "${targets[@]}"

# Corpus copies and scratch folders live outside the repository. The settings target writes and
# fsyncs a file per input: a RAM-backed folder keeps it fast.
work=$(mktemp -d "${TMPDIR:-/tmp}/orven-fuzz.XXXXXX")
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=$work
scratch=$(mktemp -d "$scratch_root/orven-fuzz-settings.XXXXXX")
trap 'rm -rf "$work" "$scratch"' EXIT

artifacts_root=$(cd "$build_dir" && pwd)/fuzz-artifacts
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# fuzz_one TARGET: one target's run; its report goes to $work/TARGET.report, its status to
# $work/TARGET.status.
fuzz_one() {
  local target=$1 name=${1#fuzz_}
  local seeds=fuzz/corpus/$name
  # The line decoder starts from the captures of the companion's decode (each read with no slice
  # sizes: a first byte of 0x00 says none follow, and a capture starts with its break byte).
  [ "$name" = line_decoder ] && seeds=fuzz/corpus/companion_decode
  local corpus=$work/$name artifacts=$artifacts_root/$target
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$seeds" ]; then cp -R "$seeds/." "$corpus/"; fi

  # Seconds one input may take before libFuzzer reports it as a hang. The settings reader must
  # handle even its largest inputs (a file of tens of thousands of keys) in milliseconds: a
  # slow input there is a fault.
  local per_input=5
  [ "$name" = settings ] && per_input=2

  local status=0
  {
    echo "== $target: ${seconds}s on $(find "$corpus" -type f | wc -l) seeds"
    # libFuzzer stops itself after max_total_time; the outer timeout only guards against a stuck
    # process that libFuzzer's own watchdog could not end.
    ORVEN_FUZZ_SETTINGS_DIR=$scratch timeout --kill-after=10 $((seconds + 120)) \
      "$build_dir/fuzz/$target" "$corpus" \
        -max_total_time="$seconds" -timeout="$per_input" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" >"$work/$target.log" 2>&1 || status=$?
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work/$target.log" || true
    if [ "$status" -ne 0 ]; then
      echo "!! $target failed (exit $status); last lines of its log:"
      tail -n 60 "$work/$target.log"
      echo "!! inputs kept in $artifacts"
    fi
  } >"$work/$target.report" 2>&1
  echo "$status" >"$work/$target.status"
}

# Each libFuzzer process runs on one core: as many targets at a time as there are cores
# (FUZZ_JOBS), each with its whole time, each report printed whole once its target is done.
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 1)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait || true

failed=()
for target in "${targets[@]}"; do
  cat "$work/$target.report"
  if [ "$(cat "$work/$target.status" 2>/dev/null || echo 1)" -ne 0 ]; then failed+=("$target"); fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "ci-fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "ci-fuzz: all targets clean"
