#!/usr/bin/env bash
# Builds the programs and converts the bundled sample delivery note with upd-convert, in format
# 5.03 (its default, the one operators accept) against the 5.03 schema.
# The XML file lands in out/ (or the folder given as the first argument). Each stage says what it
# does, the build shows CMake's own percentage lines, and the last line names the XML file.
# What it builds is what `cmake --install build` installs (the `programs` target), so that the
# install right after it works.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-out}
BUILD=build
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "==> Настройка сборки: cmake -S . -B $BUILD"
CONFIG_LOG=$(mktemp)
trap 'rm -f "$CONFIG_LOG"' EXIT
if ! cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$CONFIG_LOG" 2>&1; then
  cat "$CONFIG_LOG" >&2
  echo "==> Настройка сборки не удалась (строки cmake выше)" >&2
  exit 1
fi

echo "==> Сборка программ ($JOBS потока; на занятой машине с двумя ядрами — до десяти минут)"
cmake --build "$BUILD" -j"$JOBS" --target programs

echo "==> Конвертация образца: samples/delivery-note.xls -> $OUT/"
mkdir -p "$OUT"
SCHEMA_ARGS=()
if [ -f ../shared/schema/ON_NSCHFDOPPR_1_997_01_05_03_05.xsd ]; then
  SCHEMA_ARGS=(--schema ../shared/schema/ON_NSCHFDOPPR_1_997_01_05_03_05.xsd)
fi
# upd-convert prints the path of each XML file it wrote as the last line of its standard output.
RESULT=$(mktemp)
trap 'rm -f "$CONFIG_LOG" "$RESULT"' EXIT
status=0
"./$BUILD/app/upd-convert" "${SCHEMA_ARGS[@]}" -o "$OUT" samples/delivery-note.xls | tee "$RESULT" || status=$?
XML=$(grep -E '\.xml$' "$RESULT" | tail -n 1 || true)
if [ "$status" -ne 0 ] || [ -z "$XML" ]; then
  echo "==> Образец не сконвертирован (код $status): строки выше говорят почему" >&2
  exit 1
fi
echo "==> Готово. XML-файл: $XML"
echo "    Установка программ: cmake --install $BUILD --prefix ~/.local  (или sudo cmake --install $BUILD)"
