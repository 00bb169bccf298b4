#!/usr/bin/env bash
# Dumps every .xls file of a folder with xls-dump, to tell whether a change to the reader changed
# what it reads:
#   tools/dump-corpus.sh OUT_DIR [CORPUS_DIR]
#       writes OUT_DIR/<file>.json (standard output), .err (standard error) and .rc (exit status)
#   tools/dump-corpus.sh --compare BEFORE_DIR [CORPUS_DIR]
#       dumps into a temporary folder and names every file whose JSON or exit status differs
#       from BEFORE_DIR's, and every file whose standard error (the reader's diagnostics and
#       failures) differs; exits 1 when a JSON or an exit status differs.
# CORPUS_DIR defaults to ../shared/corpus/xls ($UPD_SHARED_DIR/corpus/xls); XLS_DUMP names the
# program (default build/tools/xls-dump).
#
# Before a change:  tools/dump-corpus.sh /tmp/dumps-before
# After it:         tools/dump-corpus.sh --compare /tmp/dumps-before
set -euo pipefail
cd "$(dirname "$0")/.."
COMPARE=
if [ "${1:-}" = "--compare" ]; then
  COMPARE=1
  shift
fi
[ $# -ge 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
TARGET=$1
CORPUS=${2:-${UPD_SHARED_DIR:-$(cd .. && pwd)/shared}/corpus/xls}
DUMP=${XLS_DUMP:-build/tools/xls-dump}
[ -x "$DUMP" ] || { echo "no $DUMP: build the target xls-dump first" >&2; exit 2; }
[ -d "$CORPUS" ] || { echo "no corpus folder $CORPUS" >&2; exit 2; }

dump_all() {  # dump_all OUT_DIR
  mkdir -p "$1"
  for f in "$CORPUS"/*.xls; do
    n=$(basename "$f")
    rc=0
    "$DUMP" "$f" >"$1/$n.json" 2>"$1/$n.err" || rc=$?
    echo "$rc" >"$1/$n.rc"
  done
}

if [ -z "$COMPARE" ]; then
  dump_all "$TARGET"
  echo "$(ls "$CORPUS"/*.xls | wc -l) files dumped into $TARGET"
  exit 0
fi

AFTER=$(mktemp -d)
trap 'rm -rf "$AFTER"' EXIT
dump_all "$AFTER"
status=0
files=0
for f in "$CORPUS"/*.xls; do
  n=$(basename "$f")
  files=$((files + 1))
  for kind in json rc; do
    if ! cmp -s "$TARGET/$n.$kind" "$AFTER/$n.$kind"; then
      echo "differs: $n ($kind)"
      status=1
    fi
  done
  if ! cmp -s "$TARGET/$n.err" "$AFTER/$n.err"; then
    echo "standard error differs: $n"
    diff "$TARGET/$n.err" "$AFTER/$n.err" | sed 's/^/    /' || true
  fi
done
[ $status -eq 0 ] && echo "$files files: every dump and exit status as before"
exit $status
