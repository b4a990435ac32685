#!/bin/bash
# quorvant-cli strings, export --code-strings and apply over the strings of ActionScript code,
# over movies laid out by code_strings.py and over the shared corpus.
#   code_strings.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
exec /usr/bin/python3 "$(dirname "$0")/code_strings.py" "$CLI" "$SCRATCH" "${QUORVANT_CORPUS_DIR:+$QUORVANT_CORPUS_DIR/movies}"
