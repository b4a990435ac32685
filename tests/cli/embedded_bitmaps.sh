#!/bin/bash
# PNG and GIF files stored in JPEG bitmap records, and DefineBitsJPEG4, through list --json,
# export and apply (see embedded_bitmaps.py).
#   embedded_bitmaps.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
exec /usr/bin/python3 "$(dirname "$0")/embedded_bitmaps.py" "$CLI" "$SCRATCH"
