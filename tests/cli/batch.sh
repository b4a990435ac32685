#!/bin/bash
# Folder mode of export and apply over the generated fixture movies (batch.py).
#   batch.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
GENERATOR=$(dirname "$CLI")/make_fixture_movies
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH/work"
"$GENERATOR" "$SCRATCH/fixtures" >/dev/null || { echo "FAIL: cannot make the fixtures with $GENERATOR"; exit 1; }
exec /usr/bin/python3 "$(dirname "$0")/batch.py" "$CLI" "$SCRATCH/work" "$SCRATCH/fixtures"
