#!/bin/bash
# apply --manifest, --po and --dry-run over the generated fixture movies, with manifests and
# PO files written by the test itself (see manifest_apply.py).
#   manifest.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
GENERATOR=$(dirname "$CLI")/make_fixture_movies
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH/work"
"$GENERATOR" "$SCRATCH/fixtures" >/dev/null || { echo "FAIL: cannot make the fixtures with $GENERATOR"; exit 1; }
/usr/bin/python3 -c 'import PIL' || { echo "FAIL: /usr/bin/python3 with PIL is needed"; exit 1; }
exec /usr/bin/python3 "$(dirname "$0")/manifest_apply.py" "$CLI" "$SCRATCH/work" "$SCRATCH/fixtures"
