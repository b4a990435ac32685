#!/usr/bin/env bash
# Editor start-up: from launching the program (opened with the sample movie, as `make run`
# does) to the window's first paint (target <= 1.5 s) and to the sample's first frame on
# screen (target <= 3 s). Runs on a virtual screen unless SCREEN=current is given.
# Usage: bench/editor_startup.sh [BUILD_FOLDER] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
runs=${2:-5}
program_dir="$build/app"
probe="$program_dir/editor_startup_probe"
[ -x "$probe" ] || { echo "build the probe first: cmake --build $build --target editor_startup_probe" >&2; exit 1; }

. "$root/bench/virtual_screen.sh"

cd "$program_dir"
paints=() movies=()
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  line=$("$probe" "$program_dir/sample.swf" 2>/dev/null | grep first_paint_ns) || { echo "run $i failed" >&2; exit 1; }
  paint=${line#first_paint_ns=}; paint=${paint%% *}
  movie=${line##*first_movie_ns=}
  p=$(( (paint - start) / 1000000 )) m=$(( (movie - start) / 1000000 ))
  paints+=("$p") movies+=("$m")
  echo "run $i: first paint ${p} ms, first movie on screen ${m} ms"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${paints[@]}") mm=$(median "${movies[@]}")
echo "median of $runs runs: first paint ${mp} ms (target <= 1500), first movie ${mm} ms (target <= 3000)"
