#!/usr/bin/env bash
# The bundled sample movie lists every kind of asset, as its generator laid it out:
# a 200 x 90 JPEG and two 100 x 80 lossless bitmaps each shown by the shape after it, a
# half-second MP3 sound (20 frames of 1152 samples), one button URL and one edit text.
set -euo pipefail
cli=$1
sample="$QUORVANT_SOURCE_DIR/samples/sample.swf"
out=$("$cli" list "$sample")
status=0
expect() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "missing: $1"
    status=1
  fi
}
expect "images: 3"
expect "0: id 1, DefineBitsJPEG2 (kind 2), 200 x 90, shapeId 2, depth 1, preview"
expect "1: id 3, DefineBitsLossless (kind 5), 100 x 80, shapeId 4, depth 2, preview"
expect "2: id 5, DefineBitsLossless2 (kind 5), 100 x 80, shapeId 6, depth 3, preview"
expect "0: id 7, MP3, 44100 Hz, 23040 samples, mono"
expect "0: button 9, url \"https://example.com/\", target \"_blank\""
expect "0: id 11, bounds (0, 0)-(4000, 800), fontHeight 360, initialText \"Hello, Quorvant!\""
# Opening it shows no warning (no streaming sound, embedded-font text or old buttons).
warnings=$("$cli" list "$sample" 2>&1 >/dev/null || true)
if [ -n "$warnings" ]; then
  echo "unexpected messages: $warnings"
  status=1
fi
[ $status -eq 0 ] || { echo "$out"; exit 1; }
