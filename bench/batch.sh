#!/usr/bin/env bash
# Times upd-convert on a batch of copies of the sample form: one file after the other (-j1, what
# upd-convert did before it had workers) against worker processes on the cores (-j2 and, on a
# larger machine, -j<cores>). Rounds alternate the settings, so that a busier spell of the machine
# falls on all of them alike; the table gives the median wall time and the mean CPU time (user +
# system, the workers included) of whole upd-convert processes, and goes into bench/batch.md and
# the section "Converting many files at once" of bench/RESULTS.md.
# BEFORE=<another upd-convert> times that program too, in the same rounds, each run beside the
# same run of this build: a change is measured against what it changed under the same load. The
# table then has a row for each program and setting, and RESULTS.md is left alone.
# Usage: bench/batch.sh [ROUNDS]   (COPIES=500, BUILD=build-bench or build, FORMAT=5.01, BEFORE=)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
COPIES=${COPIES:-500}
FORMAT=${FORMAT:-5.01}
BUILD=${BUILD:-$( [ -x build-bench/app/upd-convert ] && echo build-bench || echo build )}
PROG=$BUILD/app/upd-convert
BEFORE=${BEFORE:-}
[ -x "$PROG" ] || { echo "no $PROG: cmake --build $BUILD --target upd-convert" >&2; exit 1; }
[ -z "$BEFORE" ] || [ -x "$BEFORE" ] || { echo "no program $BEFORE" >&2; exit 1; }
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "GNU time is needed (apt-get install time)" >&2; exit 1; }
CORES=$(nproc)
SETTINGS=(1 2)
[ "$CORES" -gt 2 ] && SETTINGS+=("$CORES")
# Twice the cores: a worker waiting for the disk leaves its core to another.
SETTINGS+=($((2 * CORES)))
PROGRAMS=(after)
[ -n "$BEFORE" ] && PROGRAMS=(before after)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
for i in $(seq 1 "$COPIES"); do cp samples/delivery-note.xls "$work/in/note-$i.xls"; done
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

declare -A WALLS CPUS
run=0
for round in $(seq 1 "$ROUNDS"); do
  for jobs in "${SETTINGS[@]}"; do
    for program in "${PROGRAMS[@]}"; do
      # A fresh folder for every run: files written where as many were just deleted would time
      # the file system's search for free inodes (ext4 without a journal passes over the recently
      # deleted ones), which a user converting a month of notes does not meet.
      out="$work/out-$((run += 1))"
      mkdir "$out"
      exe=$PROG
      [ "$program" = before ] && exe=$BEFORE
      status=0
      "$TIME" -f '%e %U %S' -o "$work/time" "$exe" -j "$jobs" --format "$FORMAT" -o "$out" "$work"/in/*.xls \
        >"$work/stdout" 2>"$work/stderr" || status=$?
      written=$(find "$out" -name '*.xml' | wc -l)
      if [ "$status" -ne 0 ] || [ "$written" -ne "$COPIES" ]; then
        echo "$program -j$jobs: exit $status, $written of $COPIES files written" >&2
        tail -5 "$work/stderr" >&2
        exit 1
      fi
      read -r wall user sys <"$work/time"
      WALLS[$program $jobs]+="$wall "
      CPUS[$program $jobs]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') "
      echo "round $round, $program -j$jobs: $wall s wall, $user s user, $sys s system" >&2
    done
  done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mean() { tr ' ' '\n' | grep -v '^$' | awk '{s+=$1} END {printf "%.2f", s/NR}'; }
base=$(echo "${WALLS[${PROGRAMS[0]} 1]}" | median)
{
  echo "## Converting many files at once"
  echo
  echo "$COPIES copies of \`samples/delivery-note.xls\`, format $FORMAT, checked against the shipped schema,"
  echo "in one \`upd-convert\` run (\`bash bench/batch.sh $ROUNDS\`, $BUILD, $ROUNDS rounds). Measured $(date -u +%Y-%m-%d)"
  echo "on $CORES cores, load average $LOAD when the runs started and $LOAD_AFTER when they ended (the"
  echo "machine is shared). \`-j1\` is one file after the other, as before the workers; the others are worker"
  echo "processes (\`-j$CORES\` is the default). Wall time above CPU time is waiting: for the other programs on the"
  echo "machine, and for the disk: each file's data is synced before it is renamed into place, and its folder"
  echo "before the file is reported (by the workers' parent, once for a group of files)."
  [ -n "$BEFORE" ] && echo "\"before\" is \`$BEFORE\`, run beside this build in the same rounds."
  echo
  if [ -n "$BEFORE" ]; then
    echo "| program | setting | wall (median) | CPU (mean, workers included) | files per second | wall against before -j1 |"
    echo "|---|---|---|---|---|---|"
  else
    echo "| setting | wall (median) | CPU (mean, workers included) | files per second | wall against -j1 |"
    echo "|---|---|---|---|---|"
  fi
  for jobs in "${SETTINGS[@]}"; do
    for program in "${PROGRAMS[@]}"; do
      wall=$(echo "${WALLS[$program $jobs]}" | median)
      cpu=$(echo "${CPUS[$program $jobs]}" | mean)
      first=""
      [ -n "$BEFORE" ] && first="| $program "
      awk -v p="$first" -v j="$jobs" -v w="$wall" -v c="$cpu" -v n="$COPIES" -v b="$base" \
        'BEGIN {printf "%s| -j%s | %.2f s | %s s | %d | %.2fx |\n", p, j, w, c, n / w, w / b}'
    done
  done
} >"$work/table.md"
cat "$work/table.md"
# A comparison with another program is for the one who made the change; the figures of the build
# alone go into the results.
[ -n "$BEFORE" ] && exit 0
cp "$work/table.md" bench/batch.md

# The section in RESULTS.md: replaced where it stands, or added before the notes.
python3 - <<'PY'
import re
results = open('bench/RESULTS.md', encoding='utf-8').read()
section = open('bench/batch.md', encoding='utf-8').read().rstrip('\n') + '\n\n'
pattern = re.compile(r'## Converting many files at once\n.*?(?=^## |\Z)', re.S | re.M)
if pattern.search(results):
    results = pattern.sub(lambda m: section, results, count=1)
else:
    at = results.find('## What the figures say')
    results = results[:at] + section + results[at:] if at >= 0 else results.rstrip('\n') + '\n\n' + section
open('bench/RESULTS.md', 'w', encoding='utf-8').write(results.rstrip('\n') + '\n')
PY
