#!/usr/bin/env bash
# Times xls-dump side by side with Debian's python3-xlrd and Apache POI (HSSF) reading the same
# files, measures their peak memory, times a whole conversion of a 1000-row delivery note, and
# writes the figures into bench/RESULTS.md.
#
# Usage: bench/compare.sh [RUNS]   (default 5 runs per command; needs scripts/setup.sh first)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
DATA=bench/data
BUILD=build-bench
mkdir -p "$DATA"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DUPD_BUILD_TESTS=OFF -DUPD_BUILD_GUI=OFF -DUPD_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"${JOBS:-2}" --target xls-dump upd-convert reader_bench >/dev/null

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
lo_resave() {  # re-save an .xls through LibreOffice, as an office suite would write it
  local in=$1 out=$2 tmp
  tmp=$(mktemp -d)
  soffice --headless --norestore "-env:UserInstallation=file://$profile" --convert-to xls:"MS Excel 97" \
    --outdir "$tmp" "$in" >/dev/null 2>&1
  mv "$tmp"/*.xls "$out"
  rm -rf "$tmp"
}
[ -f "$DATA/large.xls" ] || /usr/bin/python3 bench/make_large.py "$DATA/large.xls"
[ -f "$DATA/large-lo.xls" ] || lo_resave "$DATA/large.xls" "$DATA/large-lo.xls"
if [ ! -f "$DATA/note-1000.xls" ]; then
  python3 samples/make_sample.py --goods 1000 "$DATA/note-1000.fods"
  lo_resave "$DATA/note-1000.fods" "$DATA/note-1000.xls"
fi

CP=/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar
mkdir -p "$DATA/poi"
javac -cp "$CP" -d "$DATA/poi" bench/PoiRead.java

DUMP="$BUILD/tools/xls-dump"
CONVERT="$BUILD/app/upd-convert"
declare -A CMD=(
  [xls-dump]="$DUMP %s >/dev/null"
  [xlrd]="/usr/bin/python3 bench/xlrd_read.py %s >/dev/null"
  [POI]="java -cp $DATA/poi:$CP PoiRead %s >/dev/null"
)

mean() {  # mean seconds of a hyperfine JSON export
  /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"
}
peak_kb() {  # peak resident memory of one run, in KiB
  /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1
}

{
  echo "# Benchmark results"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB; $RUNS runs each."
  echo "Reproduce with \`bash scripts/setup.sh && bash bench/compare.sh $RUNS\`."
  echo
  echo "## Reading whole workbooks (wall time, mean; peak resident memory)"
  echo
  echo "| file | size | xls-dump | xlrd | POI | fastest other / xls-dump | xls-dump MiB | xlrd MiB | POI MiB |"
  echo "|---|---|---|---|---|---|---|---|---|"
} > bench/RESULTS.md.tmp

for f in "$DATA/large.xls" "$DATA/large-lo.xls" "samples/delivery-note.xls"; do
  declare -A T=() M=()
  for tool in xls-dump xlrd POI; do
    cmd=$(printf "${CMD[$tool]}" "$f")
    hyperfine --warmup 1 --runs "$RUNS" --export-json "$DATA/h.json" "$cmd" >/dev/null 2>&1
    T[$tool]=$(mean "$DATA/h.json")
    M[$tool]=$(peak_kb "$cmd")
  done
  /usr/bin/python3 - "$f" "${T[xls-dump]}" "${T[xlrd]}" "${T[POI]}" "${M[xls-dump]}" "${M[xlrd]}" "${M[POI]}" >> bench/RESULTS.md.tmp <<'PY'
import os, sys
f, d, x, p, md, mx, mp = sys.argv[1:]
d, x, p = float(d), float(x), float(p)
print(f"| {os.path.basename(f)} | {os.path.getsize(f) // 1024} KiB | {d*1000:.0f} ms | {x*1000:.0f} ms | {p*1000:.0f} ms "
      f"| {min(x, p) / d:.1f}x | {int(md)/1024:.1f} | {int(mx)/1024:.1f} | {int(mp)/1024:.1f} |")
PY
done

out=$(mktemp -d)
hyperfine --warmup 1 --runs "$RUNS" --export-json "$DATA/h.json" \
  "$CONVERT -o $out $DATA/note-1000.xls >/dev/null" >/dev/null 2>&1
conv=$(mean "$DATA/h.json")
conv_mem=$(peak_kb "$CONVERT -o $out $DATA/note-1000.xls")
rm -rf "$out"
{
  echo
  echo "## Converting a delivery note of 1000 goods rows (whole process)"
  echo
  /usr/bin/python3 -c "import sys; print(f'upd-convert: {float(sys.argv[1])*1000:.0f} ms mean, peak {int(sys.argv[2])/1024:.1f} MiB')" "$conv" "$conv_mem"
  echo
  echo "The Google Benchmark cases (bench/ReaderBench.cpp) are built with -DUPD_BUILD_BENCH=ON and run as"
  echo "\`$BUILD/bench/reader_bench\`."
} >> bench/RESULTS.md.tmp
mv bench/RESULTS.md.tmp bench/RESULTS.md
cat bench/RESULTS.md
