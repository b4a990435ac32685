#!/usr/bin/env bash
# The frame slider under quick moves: the real editor opened with a movie, its frame slider
# moved by 29 quick arrow presses, by a drag of its thumb and by a single press; after each,
# the time from the last move to the last chosen frame on screen (target <= 300 ms), whether
# that frame then stays still, and how many player elements are left on the page (1). Runs
# with the bundled sample and with a 60-frame movie of its own, on a virtual screen unless
# SCREEN=current is given. The player's messages on stderr must not mention audio streams.
# Then the player's memory: a 60-frame movie of about 900 KB, its frame slider moved MOVES
# times (default 500) one press at a time, the resident memory of the player's renderer
# process printed at the start, every 100 moves and after a rest (target: within 50 MB of
# the start). ONLY=timing or ONLY=memory runs one part.
# Usage: [MOVES=N] [ONLY=timing|memory] bench/editor_frame_slider.sh [BUILD_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
program_dir="$build/app"
probe="$program_dir/editor_frame_slider_probe"
[ -x "$probe" ] || { echo "build the probe first: cmake --build $build --target editor_frame_slider_probe" >&2; exit 1; }

work=$(mktemp -d)
remove_work() { rm -rf "$work"; }
VIRTUAL_SCREEN_CLEANUP=remove_work
. "$root/bench/virtual_screen.sh"

mkdir -p "$work/start" "$work/tmp"
cp "$program_dir/__dummy.swf" "$program_dir/Quorvant.chm" "$work/start/"
export TMPDIR="$work/tmp" QUORVANT_PLAYER_DIR="$program_dir/player"
cd "$work/start"
status=0
kinds="sample colours"
[ "${ONLY:-}" = timing ] || kinds="$kinds memory"
[ "${ONLY:-}" = memory ] && kinds=memory
for kind in $kinds; do
  if [ "$kind" = memory ]; then
    "$probe" "$work/large.swf" memory "${MOVES:-500}" 2>"$work/memory-stderr.log" || status=1
    continue
  fi
  movie="$program_dir/sample.swf"
  [ "$kind" = colours ] && movie="$work/colours.swf"
  "$probe" "$movie" "$kind" 2>"$work/$kind-stderr.log" || status=1
  if grep -q "audio streams" "$work/$kind-stderr.log"; then
    echo "movie=$kind: the player ran out of audio streams:"
    grep -m 3 "audio streams" "$work/$kind-stderr.log"
    status=1
  else
    echo "movie=$kind: no audio-stream message"
  fi
done
exit $status
