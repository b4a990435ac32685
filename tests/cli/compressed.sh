#!/bin/bash
# quorvant-cli over zlib- and LZMA-compressed movies made by Python's zlib and lzma modules
# from the generated fixture movies and the shared corpus (see compressed_movies.py).
#   compressed.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
GENERATOR=$(dirname "$CLI")/make_fixture_movies
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH/work"
"$GENERATOR" "$SCRATCH/fixtures" || { echo "FAIL: cannot make the fixtures with $GENERATOR"; exit 1; }
PYTHON=$(command -v /usr/bin/python3 || command -v python3)
"$PYTHON" -c 'import lzma, zlib' || { echo "FAIL: python3 with its zlib and lzma modules is needed"; exit 1; }
exec "$PYTHON" "$(dirname "$0")/compressed_movies.py" "$CLI" "$SCRATCH/work" "$SCRATCH/fixtures" \
    "${QUORVANT_CORPUS_DIR:+$QUORVANT_CORPUS_DIR/movies}"
