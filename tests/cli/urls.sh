#!/bin/bash
# quorvant-cli urls and apply --url-replace / --url-regex over movies laid out by
# url_movies.py and over the shared corpus.
#   urls.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
/usr/bin/python3 -c 'import lzma, zlib' || { echo "FAIL: /usr/bin/python3 with its zlib and lzma modules is needed"; exit 1; }
exec /usr/bin/python3 "$(dirname "$0")/url_movies.py" "$CLI" "$SCRATCH" "${QUORVANT_CORPUS_DIR:+$QUORVANT_CORPUS_DIR/movies}"
