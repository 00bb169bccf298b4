#!/usr/bin/env bash
# Builds the command-line converter and converts the bundled sample delivery note.
# The XML file lands in out/ (or the folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-out}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}" --target upd-convert >/dev/null
mkdir -p "$OUT"
SCHEMA_ARGS=()
if [ -f ../shared/schema/ON_NSCHFDOPPR_1_997_01_05_01_03.xsd ]; then
  SCHEMA_ARGS=(--schema ../shared/schema/ON_NSCHFDOPPR_1_997_01_05_01_03.xsd)
fi
./build/app/upd-convert "${SCHEMA_ARGS[@]}" -o "$OUT" samples/delivery-note.xls
