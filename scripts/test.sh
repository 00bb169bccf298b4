#!/usr/bin/env bash
# Builds and runs the whole test suite twice: as shipped, and under AddressSanitizer and
# UndefinedBehaviorSanitizer. Fails when any test fails or when no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DUPD_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  local log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --timeout 600) | tee "$log"
  if ! grep -qE '^[0-9]+% tests passed, [0-9]+ tests failed out of [1-9][0-9]*' "$log"; then
    echo "no test ran in $dir" >&2
    return 1
  fi
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DUPD_SANITIZE=ON

# Bounded fuzzing of the reader under AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  bash fuzz/run.sh "$FUZZ_SECONDS"
fi
