#!/usr/bin/env bash
# Regenerates the sample form (.fods text source, then .xls and .xlsx through LibreOffice) and the
# blank form template.xls (every label, no value), both from form-layout.tsv.
set -euo pipefail
cd "$(dirname "$0")"
python3 make_sample.py delivery-note.fods
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
office() { soffice --headless --norestore "-env:UserInstallation=file://$profile/user" "$@" >/dev/null; }
for fmt in xls xlsx; do
  office --convert-to "$fmt" --outdir . delivery-note.fods
done
# The template's text source is not kept: the layout and the generator say all it holds.
python3 make_sample.py --variant template "$profile/template.fods"
office --convert-to xls --outdir . "$profile/template.fods"
ls -l delivery-note.* template.xls
