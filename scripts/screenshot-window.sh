#!/usr/bin/env bash
# Takes a screenshot of the whole editor window under Xvfb, with a movie loaded.
#
# Usage: scripts/screenshot-window.sh [BUILD_FOLDER] [MOVIE.swf] [OUTPUT.png]
#   BUILD_FOLDER  defaults to build/
#   MOVIE.swf     the movie opened at start (default: the first movie of the shared corpus
#                 that lists a bitmap, else the bundled __dummy.swf)
#   OUTPUT.png    defaults to docs/editor-window.png
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
movie=${2:-}
output=${3:-docs/editor-window.png}
program="$build/app/quorvant"
[ -x "$program" ] || { echo "no editor at $program (build it first)" >&2; exit 1; }
program=$(realpath "$program")

if [ -z "$movie" ]; then
  # The corpus movie that lists the most kinds of asset, a bitmap among them.
  corpus=../shared/corpus/movies
  best=0
  if [ -d "$corpus" ] && [ -x "$build/quorvant-cli" ]; then
    for candidate in "$corpus"/*.swf; do
      listing=$("$build/quorvant-cli" list "$candidate" 2>/dev/null) || continue
      grep -q '^images: [1-9]' <<<"$listing" || continue
      score=$(grep -cE '^(images|sounds|urls|editTexts): [1-9]' <<<"$listing")
      if [ "$score" -gt "$best" ]; then best=$score; movie=$candidate; fi
      [ "$best" -eq 4 ] && break
    done
  fi
  [ -n "$movie" ] || movie=$build/app/__dummy.swf
fi
movie=$(realpath "$movie")

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
cleanup() {
  [ -n "${editor:-}" ] && kill "$editor" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1

# The start folder holds the placeholder movie and the help file: those beside the program
# when they are there, else the movie itself stands in for the placeholder.
start=$work/start
mkdir -p "$start"
if [ -f "$build/app/__dummy.swf" ]; then cp "$build/app/__dummy.swf" "$start/"; else cp "$movie" "$start/__dummy.swf"; fi
[ -f "$build/app/Quorvant.chm" ] && cp "$build/app/Quorvant.chm" "$start/"
(cd "$start" && DISPLAY=":$display" TMPDIR="$work" QT_QPA_PLATFORM=xcb "$program" "$movie" \
  >"$work/editor.log" 2>&1) &
editor=$!

# Wait for the window, then give the player time to show the movie.
window=""
for _ in $(seq 1 60); do
  window=$(DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | awk '/"Quorvant"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "the window did not appear" >&2; cat "$work/editor.log" >&2; exit 1; }
sleep "${SCREENSHOT_DELAY:-6}"

mkdir -p "$(dirname "$output")"
DISPLAY=":$display" import -window "$window" "$output"
echo "wrote $output ($(identify -format '%wx%h' "$output"))"
