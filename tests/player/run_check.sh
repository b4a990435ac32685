#!/usr/bin/env bash
# Runs the player check in a virtual display. Without Xvfb it says so and exits 77, which the
# test counts as skipped.
#   run_check.sh PLAYER_CHECK [ARGUMENTS...]
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "player.check: skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
