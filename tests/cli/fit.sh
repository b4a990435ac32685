#!/bin/bash
# quorvant-cli apply --fit over a movie laid out by hand and over the shared corpus (see
# fit_movies.py).
#   fit.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
exec python3 "$(dirname "$0")/fit_movies.py" "$CLI" "$SCRATCH" "${QUORVANT_CORPUS_DIR:+$QUORVANT_CORPUS_DIR/movies}"
