#!/usr/bin/env bash
# Large notes, whole upd-convert processes: CPU time (user + system) and peak resident memory of
# a conversion with its schema check, for 1,000 / 5,000 / 20,000 / 50,000 goods rows, in both
# formats. Prints a Markdown table.
#   bench/scaling.sh [path to upd-convert] [work folder]
# The notes: samples/make_sample.py --goods 1000, converted to .xls by LibreOffice, then grown by
# grow_note.py (the generator's own text output grows slowly past some thousands of rows).
set -euo pipefail
cd "$(dirname "$0")/.."
CONVERT=${1:-build-bench/app/upd-convert}
WORK=${2:-build-bench/scaling}
mkdir -p "$WORK/out"
if [ ! -f "$WORK/note-1000.xls" ]; then
  /usr/bin/python3 samples/make_sample.py --goods 1000 "$WORK/note-1000.fods"
  soffice --headless --norestore -env:UserInstallation="file://$(realpath "$WORK")/profile" \
    --convert-to xls --outdir "$WORK" "$WORK/note-1000.fods" >/dev/null
fi
for n in 5000 20000 50000; do
  [ -f "$WORK/note-$n.xls" ] || /usr/bin/python3 bench/grow_note.py "$WORK/note-1000.xls" "$WORK/note-$n.xls" "$n"
done
echo "| goods rows | 5.01 CPU / peak | 5.03 CPU / peak |"
echo "|---|---|---|"
for n in 1000 5000 20000 50000; do
  row="| $n |"
  for f in 5.01 5.03; do
    schema=schema/ON_NSCHFDOPPR_1_997_01_05_01_03.xsd
    [ "$f" = 5.03 ] && schema=schema/ON_NSCHFDOPPR_1_997_01_05_03_05.xsd
    # Exit status 1 (a rejected document) still measures the run.
    /usr/bin/time -f "%U %S %M" -o "$WORK/time" "$CONVERT" --format "$f" --schema "$schema" -o "$WORK/out" \
      "$WORK/note-$n.xls" >/dev/null 2>&1 || true
    read -r user sys peak <"$WORK/time"
    row="$row $(awk -v u="$user" -v s="$sys" -v p="$peak" 'BEGIN { printf "%.2f s / %.0f MiB", u + s, p / 1024 }') |"
  done
  echo "$row"
done
