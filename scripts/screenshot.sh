#!/usr/bin/env bash
# Takes the picture of the main window for the documentation: starts the built upd-converter on
# a virtual X display and lets it save its own window (UPD_SCREENSHOT) into docs/screenshot.png.
# Usage: scripts/screenshot.sh [build folder] [output file]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
OUT=${2:-docs/screenshot.png}
EXE="$BUILD/app/upd-converter"
if [ ! -x "$EXE" ]; then
  echo "no $EXE: build it first (cmake --build $BUILD --target upd-converter)" >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: apt-get install xvfb xauth" >&2
  exit 1
fi
mkdir -p "$(dirname "$OUT")"
rm -f "$OUT"
# Russian locale when the machine has one, as the program's users run it; C.UTF-8 otherwise.
LANG_USED=C.UTF-8
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then LANG_USED=ru_RU.UTF-8; fi
UPD_SCREENSHOT="$(realpath -m "$OUT")" LC_ALL="$LANG_USED" QT_QPA_PLATFORM=xcb \
  timeout 60 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$EXE"
if [ ! -s "$OUT" ]; then
  echo "no screenshot was written" >&2
  exit 1
fi
echo "$OUT"
