#!/usr/bin/env bash
# Regenerates the sample form: .fods text source, then .xls and .xlsx through LibreOffice.
set -euo pipefail
cd "$(dirname "$0")"
python3 make_sample.py delivery-note.fods
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for fmt in xls xlsx; do
  soffice --headless --norestore "-env:UserInstallation=file://$profile" \
    --convert-to "$fmt" --outdir . delivery-note.fods >/dev/null
done
ls -l delivery-note.*
