#!/usr/bin/env bash
# Starts the editor of a build in its start folder (the program's folder, where __dummy.swf
# and Quorvant.chm are) with the bundled sample movie opened.
# Usage: scripts/run-editor.sh [BUILD_FOLDER]   (default: build)
#        scripts/run-editor.sh --check-display   (exit 1 with a message when there is no display)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-build}
build=$build_arg
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac
program_dir="$build/app"

sample="$program_dir/sample.swf"
[ -f "$sample" ] || sample="$root/samples/sample.swf"

# The editor is a desktop program: without a display it cannot open its window.
no_display() {
  echo "run-editor: no display to open the editor's window on ($1)." >&2
  echo "  Start it from a desktop session, or on a virtual screen:" >&2
  if [ "$build_arg" = "--check-display" ]; then
    echo "    xvfb-run -a make run" >&2
  else
    echo "    xvfb-run -a $0 $build_arg" >&2
    echo "  The editor is $program_dir/quorvant; the sample movie is $sample." >&2
  fi
  command -v xvfb-run >/dev/null 2>&1 ||
    echo "  xvfb-run comes with the Debian package xvfb (scripts/install-deps.sh installs it)." >&2
  exit 1
}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  no_display "neither DISPLAY nor WAYLAND_DISPLAY is set"
fi
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A local X display (":N") has its socket in /tmp/.X11-unix.
  case "$DISPLAY" in
    :*)
      number=${DISPLAY#:}
      number=${number%%.*}
      [ -S "/tmp/.X11-unix/X$number" ] || no_display "DISPLAY=$DISPLAY, but no X server listens there"
      ;;
  esac
fi

# --check-display: only tell whether the editor could open its window here.
[ "$build_arg" = "--check-display" ] && exit 0

if [ ! -x "$program_dir/quorvant" ]; then
  echo "run-editor: $program_dir/quorvant is not built yet; run 'make build' first." >&2
  exit 1
fi

cd "$program_dir"
exec ./quorvant "$sample"
