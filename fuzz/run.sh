#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer over
# every library they use) and runs each for a bounded time, one after the other:
#   fuzz/run.sh [seconds per target] [target...]   (default 60 seconds; all six targets)
#     fuzz_compound_file  compound file tree, "Workbook" records, the other streams
#     fuzz_record_stream  the record stream with its decryption
#     fuzz_xls_file       TXLSFile.OpenStream, and OpenProtectedStream with "password"
#     fuzz_conversion     reading (.xls, or .xlsx when the input is a zip), then the document
#                         stage writing its XML file
#     fuzz_xlsx_file      TXLSFile.OpenStream of .xlsx packages (any other input becomes the
#                         first worksheet of a package)
#     fuzz_formula        a formula as .xlsx text or .xls tokens: decoded, calculated, shown
#                         (seeded with fuzz/corpus/formula, deeply nested formulas)
# Seeds: the shared corpus of .xls files (../shared/corpus/xls, or $UPD_SHARED_DIR/corpus/xls),
# the "Workbook" streams cut out of them, samples/ and the regression fixtures in
# tests/reader/fixtures (inputs longer than 128 KiB are cut, which keeps the mutations quick).
# The .xlsx target, and the conversion beside its .xls seeds, are seeded with the shared corpus
# of .xlsx files (corpus/xlsx) and samples/delivery-note.xlsx. The workbook targets take a compound file as it is and any other
# input as the bytes of a "Workbook" stream. What a run finds is left in
# build-fuzz/fuzz-work/artifacts; the exit status is non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_compound_file fuzz_record_stream fuzz_xls_file fuzz_conversion fuzz_xlsx_file fuzz_formula)
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-2}
SHARED=${UPD_SHARED_DIR:-$(cd .. && pwd)/shared}
CORPUS=$SHARED/corpus/xls
XLSX_CORPUS=$SHARED/corpus/xlsx
FIXTURES=tests/reader/fixtures

cmake -S . -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPD_BUILD_FUZZ=ON -DUPD_BUILD_TESTS=OFF -DUPD_BUILD_GUI=OFF \
  -DUPD_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target "${TARGETS[@]}" fuzz_extract_workbooks

WORK=$BUILD/fuzz-work
mkdir -p "$WORK/record-seeds" "$WORK/artifacts"
SEEDS=()
if [ -d "$CORPUS" ]; then
  SEEDS+=("$CORPUS")
  "$BUILD/fuzz/fuzz_extract_workbooks" "$CORPUS" "$WORK/record-seeds"
else
  echo "note: no corpus at $CORPUS; fuzzing from the fixtures only" >&2
fi
[ -d "$FIXTURES" ] && SEEDS+=("$FIXTURES")
# The seeds kept in the repository, and every input that once crashed or hung a target.
SEEDS+=(samples fuzz/corpus/biff fuzz/findings)
"$BUILD/fuzz/fuzz_extract_workbooks" samples "$WORK/record-seeds" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
run() {
  local name=$1; shift
  echo "== $name for ${SECS}s"
  mkdir -p "$WORK/$name"
  # The first folder collects what the run learns; the others are seeds only.
  if ! "$BUILD/fuzz/$name" -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
      -print_final_stats=1 -artifact_prefix="$WORK/artifacts/$name-" "$WORK/$name" "$@"; then
    echo "!! $name found a failure; see $WORK/artifacts" >&2
    status=1
  fi
}
# The .xlsx seeds: the corpus packages and the sample saved as .xlsx.
mkdir -p "$WORK/xlsx-seeds"
cp samples/*.xlsx "$WORK/xlsx-seeds/"
XLSX_SEEDS=("$WORK/xlsx-seeds" fuzz/corpus/xlsx fuzz/findings)
[ -d "$XLSX_CORPUS" ] && XLSX_SEEDS+=("$XLSX_CORPUS")
for t in "${TARGETS[@]}"; do
  case $t in
    fuzz_record_stream) run "$t" "$WORK/record-seeds" ;;
    fuzz_xlsx_file) run "$t" "${XLSX_SEEDS[@]}" ;;
    fuzz_formula) run "$t" fuzz/corpus/formula fuzz/findings ;;
    fuzz_compound_file) run "$t" "${SEEDS[@]}" ;;
    fuzz_conversion) run "$t" "${SEEDS[@]}" "$WORK/record-seeds" "${XLSX_SEEDS[@]}" ;;
    *) run "$t" "${SEEDS[@]}" "$WORK/record-seeds" ;;
  esac
done
exit $status
