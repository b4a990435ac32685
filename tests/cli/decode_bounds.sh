#!/bin/bash
# Small inputs that describe a great deal of decoding: a GIF of a huge screen and a tiny
# frame, a progressive JPEG that repeats a scan, and movies and pictures past the decode
# budget (see decode_bounds.py).
#   decode_bounds.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
exec /usr/bin/python3 "$(dirname "$0")/decode_bounds.py" "$CLI" "$SCRATCH"
