#!/bin/bash
# quorvant-cli render and diff, run by render_diff.py.
#   render_diff.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER SAMPLE_MOVIE (QUORVANT_CORPUS_DIR: the shared corpus)
set -u
rm -rf "$2" && mkdir -p "$2"
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "FAIL: /usr/bin/python3 with PIL (python3-pil) is needed"; exit 1; }
exec /usr/bin/python3 "$(dirname "$0")/render_diff.py" "$1" "$2" "$3" "${QUORVANT_CORPUS_DIR:+$QUORVANT_CORPUS_DIR/movies}"
