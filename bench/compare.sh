#!/usr/bin/env bash
# Times this program's reader side by side with Debian's python3-xlrd and Apache POI (HSSF)
# reading the same files, and its .xlsx reading side by side with Debian's python3-openpyxl
# (read-only mode) and SheetJS (the npm package "xlsx", run by nodejs), measures their peak
# memory, times whole conversions of a 1000-row delivery note and of the sample form (.xlsx and
# .xls), runs the Google Benchmark cases and writes all figures into bench/RESULTS.md.
#
# Usage: bench/compare.sh [RUNS]   (default 5: rounds of the readers, runs of a conversion;
#                                    needs scripts/setup.sh first)
#
# The reader is timed through bench/XlsRead.cpp (xls_read): like xlrd_read.py and PoiRead.java
# (openpyxl_read.py and sheetjs_read.js for .xlsx) it opens the workbook and reads every cell's
# value, and all print the number of non-empty cells, which must agree. Commands are timed with hyperfine (wall time, and CPU
# time: user + system, which a loaded machine disturbs less); the readers take turns round by
# round, since the speed of a shared machine drifts over minutes. Peak memory is the maximum
# resident set of a run (GNU time), the median of three.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
DATA=bench/data
BUILD=${BENCH_BUILD_DIR:-build-bench}
PY=/usr/bin/python3  # Debian's interpreter: python3-xlrd and python3-xlwt belong to it
mkdir -p "$DATA"

echo "building in $BUILD" >&2
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DUPD_BUILD_TESTS=OFF -DUPD_BUILD_GUI=OFF -DUPD_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"${JOBS:-2}" --target xls_read upd-convert reader_bench >/dev/null

profile=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT
lo_resave() {  # re-save a spreadsheet as .xls through LibreOffice, as an office suite writes it
  local in=$1 dest=$2 tmp
  tmp=$(mktemp -d)
  soffice --headless --norestore "-env:UserInstallation=file://$profile" --convert-to 'xls:MS Excel 97' \
    --outdir "$tmp" "$in" >/dev/null 2>&1
  mv "$tmp"/*.xls "$dest"
  rm -rf "$tmp"
}
echo "making the data files in $DATA" >&2
[ -f "$DATA/large.xls" ] || $PY bench/make_large.py "$DATA/large.xls"
[ -f "$DATA/large-lo.xls" ] || lo_resave "$DATA/large.xls" "$DATA/large-lo.xls"
[ -f "$DATA/sheets-2.xls" ] || $PY bench/make_sheets.py "$DATA/sheets-2.xls" 2
[ -f "$DATA/sheets-200.xls" ] || $PY bench/make_sheets.py "$DATA/sheets-200.xls" 200
if [ ! -f "$DATA/large.xlsx" ]; then  # the large workbook as an office suite saves it as .xlsx
  tmp=$(mktemp -d)
  soffice --headless --norestore "-env:UserInstallation=file://$profile" --convert-to 'xlsx:Calc MS Excel 2007 XML' \
    --outdir "$tmp" "$DATA/large.xls" >/dev/null 2>&1
  mv "$tmp/large.xlsx" "$DATA/large.xlsx"
  rm -rf "$tmp"
fi
if [ ! -f "$DATA/note-1000.xls" ]; then
  $PY samples/make_sample.py --goods 1000 "$DATA/note-1000.fods"
  lo_resave "$DATA/note-1000.fods" "$DATA/note-1000.xls"
fi

# SheetJS from the npm registry, into the data folder (not part of the repository).
NODE_DIR=$(pwd)/$DATA/node
[ -d "$NODE_DIR/node_modules/xlsx" ] || npm install --prefix "$NODE_DIR" --no-audit --no-fund --silent xlsx@0.18.5 >/dev/null
SHEETJS_VERSION=$(node -p "require('$NODE_DIR/node_modules/xlsx/package.json').version")

CP=/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:/usr/share/java/commons-codec.jar
mkdir -p "$DATA/poi"
javac -cp "$CP" -d "$DATA/poi" bench/PoiRead.java

READ="$BUILD/bench/xls_read"
CONVERT="$BUILD/app/upd-convert"
declare -A CMD=(
  [ours]="$READ %s"
  [xlrd]="$PY bench/xlrd_read.py %s"
  [POI]="java -cp $DATA/poi:$CP PoiRead %s"
  [openpyxl]="$PY bench/openpyxl_read.py %s"
  [SheetJS]="env NODE_PATH=$NODE_DIR/node_modules node bench/sheetjs_read.js %s"
)

# "wall cpu" in seconds: means over the runs of a hyperfine JSON export.
times() {
  $PY -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["mean"], r["user"]+r["system"])' "$1"
}
timeit() {  # timeit COMMAND: hyperfine's means, "wall cpu"
  hyperfine --warmup 1 --runs "$RUNS" --export-json "$DATA/h.json" "$1" >/dev/null
  times "$DATA/h.json"
}
peak_kb() {  # the median peak resident memory of three runs, in KiB
  for _ in 1 2 3; do /usr/bin/time -f %M sh -c "$1 >/dev/null" 2>&1 | tail -1; done | sort -n | sed -n 2p
}

{
  echo "# Benchmark results"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB,"
  echo "load average $(cut -d' ' -f1-3 /proc/loadavg) when the run started."
  echo "Reproduce with \`bash scripts/setup.sh && bash bench/compare.sh $RUNS\` (Release build in $BUILD)."
  echo
  echo "## Reading whole workbooks"
  echo
  echo "Every cell's value read; \"cells\" is the count of non-empty cells each reader printed. The"
  echo "three readers take turns: $RUNS rounds, each running every reader twice after a warm-up run,"
  echo "so that a slower or faster spell of the machine falls on all of them alike. Times are of"
  echo "whole processes (start-up included): the median wall time of the $((RUNS * 2)) runs, and the"
  echo "mean CPU time (user + system). The ratios are the faster of xlrd and POI divided by this"
  echo "reader; peak memory is the median of three runs' maximum resident set."
  echo
  echo "| file | size | cells (ours/xlrd/POI) | ours wall / CPU | xlrd wall / CPU | POI wall / CPU | ratio wall | ratio CPU | peak MiB ours / xlrd / POI |"
  echo "|---|---|---|---|---|---|---|---|---|"
} > bench/RESULTS.md.tmp

# "wall cpu" for each command of the rounds' hyperfine exports, in the order given: the median
# of every run's wall time, the mean of the rounds' CPU means.
round_times() {
  $PY - "$@" <<'PY'
import json, statistics, sys
rounds = [json.load(open(f))["results"] for f in sys.argv[1:]]
for i in range(len(rounds[0])):
    walls = [t for r in rounds for t in r[i]["times"]]
    cpus = [r[i]["user"] + r[i]["system"] for r in rounds]
    print(statistics.median(walls), statistics.mean(cpus))
PY
}

# compare_row FILE OURS OTHER1 OTHER2: one table row for FILE read by the three readers of CMD:
# their counts of non-empty cells (which must agree), times and peak memory.
compare_row() {
  local f=$1 tool cmd
  shift
  local tools=("$@") cmds=() counts=() peaks=() rounds=()
  echo "timing $f" >&2
  for tool in "${tools[@]}"; do
    cmd=$(printf "${CMD[$tool]}" "$f")
    cmds+=("$cmd")
    counts+=("$(sh -c "$cmd")")
    peaks+=("$(peak_kb "$cmd")")
  done
  if [ "${counts[0]}" != "${counts[1]}" ] || [ "${counts[0]}" != "${counts[2]}" ]; then
    echo "the readers count different cells in $f: ${counts[*]}" >&2
    return 1
  fi
  for r in $(seq "$RUNS"); do
    hyperfine --warmup 1 --runs 2 --export-json "$DATA/round-$r.json" "${cmds[@]}" >/dev/null
    rounds+=("$DATA/round-$r.json")
  done
  mapfile -t T < <(round_times "${rounds[@]}")
  $PY - "$f" "${counts[@]}" ${T[0]} ${T[1]} ${T[2]} "${peaks[@]}" >> bench/RESULTS.md.tmp <<'PY'
import os, sys
f, n1, n2, n3 = sys.argv[1:5]
wo, co, wx, cx, wp, cp = map(float, sys.argv[5:11])
mo, mx, mp = (int(v) / 1024 for v in sys.argv[11:14])
ms = lambda v: f"{v * 1000:.0f} ms"
print(f"| {os.path.basename(f)} | {os.path.getsize(f) // 1024} KiB | {n1}/{n2}/{n3} | {ms(wo)} / {ms(co)} "
      f"| {ms(wx)} / {ms(cx)} | {ms(wp)} / {ms(cp)} | {min(wx, wp) / wo:.1f}x | {min(cx, cp) / co:.1f}x "
      f"| {mo:.1f} / {mx:.1f} / {mp:.1f} |")
PY
}

for f in "$DATA/large.xls" "$DATA/large-lo.xls" "$DATA/sheets-200.xls" samples/delivery-note.xls; do
  compare_row "$f" ours xlrd POI
done

{
  echo
  echo "## Reading whole .xlsx workbooks"
  echo
  echo "As above, with Debian's python3-openpyxl (read-only mode, cached values) and SheetJS"
  echo "$SHEETJS_VERSION (npm package \"xlsx\", Node.js $(node --version)) as the other readers; the ratios"
  echo "are the faster of the two divided by this reader. \`large.xlsx\` is \`large.xls\` saved as .xlsx by"
  echo "LibreOffice; \`delivery-note.xlsx\` is the sample form."
  echo
  echo "| file | size | cells (ours/openpyxl/SheetJS) | ours wall / CPU | openpyxl wall / CPU | SheetJS wall / CPU | ratio wall | ratio CPU | peak MiB ours / openpyxl / SheetJS |"
  echo "|---|---|---|---|---|---|---|---|---|"
} >> bench/RESULTS.md.tmp
for f in "$DATA/large.xlsx" samples/delivery-note.xlsx; do
  compare_row "$f" ours openpyxl SheetJS
done

echo "timing the conversion" >&2
SCHEMA=${UPD_SHARED_DIR:-$(cd .. && pwd)/shared}/schema/ON_NSCHFDOPPR_1_997_01_05_01_03.xsd
{
  echo
  echo "## Converting a delivery note of 1000 goods rows (whole process)"
  echo
  echo "| command | wall | CPU | peak MiB |"
  echo "|---|---|---|---|"
} >> bench/RESULTS.md.tmp
conv_row() {  # conv_row COMMAND: one table row of a whole conversion: wall, CPU, peak memory
  local conv=$1 conv_wall conv_cpu conv_mem
  read -r conv_wall conv_cpu < <(timeit "$conv")
  conv_mem=$(peak_kb "$conv")
  rm -f "$out"/*.xml
  $PY -c "import sys; w,c,m=float(sys.argv[2]),float(sys.argv[3]),int(sys.argv[4]); print(f'| \`{sys.argv[1]}\` | {w*1000:.0f} ms | {c*1000:.0f} ms | {m/1024:.1f} |')" \
    "$(echo "$conv" | sed "s|$out|OUT|; s|$SCHEMA|XSD|")" "$conv_wall" "$conv_cpu" "$conv_mem" >> bench/RESULTS.md.tmp
}
conv_row "$CONVERT --format 5.01 --no-schema -o $out $DATA/note-1000.xls"
[ -f "$SCHEMA" ] && conv_row "$CONVERT --format 5.01 --schema $SCHEMA -o $out $DATA/note-1000.xls"

# The sample form as LibreOffice saved it: the .xlsx is read by our own reader, no office suite
# started, whether LibreOffice is installed or not.
echo "timing the conversion of the sample form" >&2
{
  echo
  echo "## Converting the sample form (whole process)"
  echo
  echo "\`samples/delivery-note.xlsx\` and \`.xls\`, both saved by LibreOffice from one source, each"
  echo "converted by a whole \`upd-convert\` process reading it with this program's own reader (no"
  echo "LibreOffice is started). Target for the .xlsx: under 100 ms."
  echo
  echo "| command | wall | CPU | peak MiB |"
  echo "|---|---|---|---|"
} >> bench/RESULTS.md.tmp
for f in samples/delivery-note.xlsx samples/delivery-note.xls; do
  conv_row "$CONVERT --format 5.01 --no-schema -o $out $f"
done

echo "running the Google Benchmark cases" >&2
"$BUILD/bench/reader_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=console 2>/dev/null | grep -E '^(BM_|Benchmark|-)' | grep -vE '_(mean|stddev|cv)\b' > "$DATA/gbench.txt" || true
{
  echo
  echo "## Google Benchmark cases (bench/ReaderBench.cpp, median of 3)"
  echo
  echo "\`$BUILD/bench/reader_bench --benchmark_repetitions=3\`. Time is wall time per iteration, CPU the"
  echo "process's CPU time; heap figures are the allocator's bytes in use after the open (cells, tables,"
  echo "strings) and per stored cell."
  echo
  echo '```'
  cat "$DATA/gbench.txt"
  echo '```'
} >> bench/RESULTS.md.tmp
# The batch figures (bench/batch.sh) keep their section when the rest is measured again.
[ -f bench/batch.md ] && { echo; cat bench/batch.md; } >> bench/RESULTS.md.tmp
# What the figures mean, the targets and what was changed to meet them: kept by hand.
[ -f bench/notes.md ] && { echo; cat bench/notes.md; } >> bench/RESULTS.md.tmp
mv bench/RESULTS.md.tmp bench/RESULTS.md
cat bench/RESULTS.md
