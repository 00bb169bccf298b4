#!/usr/bin/env bash
# Takes the documentation's picture of the main window after a finished conversion: builds
# tools/window-shot, which opens the real window offscreen as on its first start, converts a copy of
# the sample in the format the window offers then (5.03) with the shipped schema and saves the
# window into docs/window.png (nothing when the run does not end with "Выгрузка завершена!"). The
# run works in a folder a user would have, $SHOT_FOLDER or by default ~/Документы/УПД, so the
# picture shows that path; window-shot removes what it put there afterwards.
# Usage: scripts/screenshot.sh [build folder] [output file]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
OUT=${2:-docs/window.png}
cmake --build "$BUILD" -j"${JOBS:-2}" --target window-shot >/dev/null
# The Cyrillic of the window needs a font that has it (fonts-dejavu-core, scripts/setup.sh).
if ! fc-list 2>/dev/null | grep -qi 'DejaVu Sans'; then
  echo "no DejaVu Sans font: apt-get install fonts-dejavu-core" >&2
  exit 1
fi
mkdir -p "$(dirname "$OUT")"
rm -f "$OUT"
# Russian locale when the machine has one, as the program's users run it; C.UTF-8 otherwise.
LANG_USED=C.UTF-8
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then LANG_USED=ru_RU.UTF-8; fi
LC_ALL="$LANG_USED" QT_QPA_PLATFORM=offscreen timeout 120 \
  "$BUILD/tools/window-shot" samples/delivery-note.xls "$OUT" schema default "${SHOT_FOLDER:-$HOME/Документы/УПД}"
echo "$OUT"
