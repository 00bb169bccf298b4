#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   fuzz/run.sh [seconds per target]        (default 60)
# Seeds: the shared corpus of .xls files (../shared/corpus/xls, or $UPD_SHARED_DIR/corpus/xls)
# and the regression fixtures in tests/reader/fixtures (inputs longer than 128 KiB are cut, which
# keeps the mutations quick). What a run finds is left in
# build-fuzz/fuzz-work/artifacts; the exit status is non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-2}
SHARED=${UPD_SHARED_DIR:-$(cd .. && pwd)/shared}
CORPUS=$SHARED/corpus/xls
FIXTURES=tests/reader/fixtures

cmake -S . -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPD_BUILD_FUZZ=ON -DUPD_BUILD_TESTS=OFF -DUPD_BUILD_GUI=OFF \
  -DUPD_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target fuzz_compound_file fuzz_record_stream fuzz_extract_workbooks

WORK=$BUILD/fuzz-work
mkdir -p "$WORK/compound" "$WORK/records" "$WORK/record-seeds" "$WORK/artifacts"
SEEDS=()
if [ -d "$CORPUS" ]; then
  SEEDS+=("$CORPUS")
  "$BUILD/fuzz/fuzz_extract_workbooks" "$CORPUS" "$WORK/record-seeds"
else
  echo "note: no corpus at $CORPUS; fuzzing from the fixtures only" >&2
fi
[ -d "$FIXTURES" ] && SEEDS+=("$FIXTURES")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
run() {
  local name=$1; shift
  echo "== $name for ${SECS}s"
  # The first folder collects what the run learns; the others are seeds only.
  if ! "$BUILD/fuzz/$name" -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
      -print_final_stats=1 -artifact_prefix="$WORK/artifacts/$name-" "$@"; then
    echo "!! $name found a failure; see $WORK/artifacts" >&2
    status=1
  fi
}
run fuzz_compound_file "$WORK/compound" "${SEEDS[@]}"
run fuzz_record_stream "$WORK/records" "$WORK/record-seeds"
exit $status
