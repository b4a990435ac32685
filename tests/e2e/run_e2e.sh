#!/usr/bin/env bash
# Runs the editor end to end under Xvfb in a start folder of its own, then reads the saved
# movie back with quorvant-cli and decodes the QR picture the player showed with ZXing.
# Usage: run_e2e.sh DRIVER QUORVANT_CLI PROGRAM_FOLDER WORK_FOLDER ARTEFACT_FOLDER
set -euo pipefail
# Without Xvfb the session cannot run: the test says so and counts as skipped (exit 77).
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "e2e: skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
driver=$(absolute "$1") cli=$(absolute "$2") program_dir=$(absolute "$3") work=$(absolute "$4") artefacts=$(absolute "$5")

rm -rf "$work" "$artefacts"
mkdir -p "$work/start" "$work/tmp" "$artefacts"
cp "$program_dir/__dummy.swf" "$program_dir/Quorvant.chm" "$work/start/"

export E2E_SAMPLE="$program_dir/sample.swf" E2E_WORK="$work" E2E_ARTEFACTS="$artefacts"
mkdir -p "$work/run"
chmod 700 "$work/run"
export TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" QUORVANT_PLAYER_DIR="$program_dir/player"
failed=0
fail() { echo "e2e: FAIL $*"; failed=1; }
ok() { echo "e2e: ok   $*"; }

cd "$work/start"
if xvfb-run -a -s "-screen 0 1280x1024x24" "$driver" 2>"$artefacts/editor-stderr.log"; then
  ok "the editor session"
else
  fail "the editor session (see $artefacts/editor-stderr.log)"
fi

# Two short sessions that end the editor: discarding a registration, and leaving saved work.
touch "$work/before-discard"
if E2E_SESSION=discard xvfb-run -a -s "-screen 0 1280x1024x24" "$driver" 2>"$artefacts/discard-stderr.log"; then
  ok "the session that discards its registration"
else
  fail "the session that discards its registration (see $artefacts/discard-stderr.log)"
fi
written=$(find "$work" -newer "$work/before-discard" -name '*.swf' | head -1)
[ -z "$written" ] && ok "discard wrote no movie" || fail "discard wrote $written"
if E2E_SESSION=saved-exit xvfb-run -a -s "-screen 0 1280x1024x24" "$driver" 2>"$artefacts/saved-exit-stderr.log"; then
  ok "the session that leaves saved work"
else
  fail "the session that leaves saved work (see $artefacts/saved-exit-stderr.log)"
fi

for log in editor discard saved-exit; do
  grep -q "audio streams" "$artefacts/$log-stderr.log" && fail "the player ran out of audio streams (see $artefacts/$log-stderr.log)" \
    || ok "no audio-stream message from the player ($log)"
done
leftover=$(find "$TMPDIR" "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'quorvant-*' -o -maxdepth 1 -name '__temporary.swf' | head -1)
[ -z "$leftover" ] && ok "no working folder or file is left" || fail "left behind: $leftover"
[ -s temp_qr.jpg ] && ok "the QR picture was written to the start folder" || fail "no temp_qr.jpg in the start folder"

saved="$work/edited.swf"
if [ -s "$saved" ]; then
  "$cli" list "$saved" > "$artefacts/edited-list.txt" 2>&1 || fail "quorvant-cli list of the saved movie"
  "$cli" list "$saved" --json > "$artefacts/edited-list.json" 2>&1 || fail "quorvant-cli list --json of the saved movie"
  for expected in "https://example.org/quorvant-e2e" "Edited end to end" "MP3" "44100"; do
    grep -q -- "$expected" "$artefacts/edited-list.txt" && ok "saved movie lists $expected" || fail "saved movie does not list $expected"
  done
  grep -q -- "https://example.com/" "$artefacts/edited-list.txt" && fail "the old URL is still listed" || ok "the old URL is gone"
  grep -q -- "Hello, Quorvant!" "$artefacts/edited-list.txt" && fail "the old text is still listed" || ok "the old text is gone"
else
  fail "the saved movie $saved is missing"
fi

at_exit="$work/edited-at-exit.swf"
if [ -s "$at_exit" ]; then
  "$cli" list "$at_exit" > "$artefacts/edited-at-exit-list.txt" 2>&1 || fail "quorvant-cli list of the movie saved at exit"
  grep -q -- "https://example.org/after-save" "$artefacts/edited-at-exit-list.txt" \
    && ok "the movie saved from the leave question holds the last edit" || fail "the movie saved at exit lacks the last edit"
  # Two QR pictures made before one apply: each bitmap has its own, at its own size.
  grep -q -- "0: id 1, DefineBitsJPEG2 (kind 2), 72 x 72" "$artefacts/edited-at-exit-list.txt" \
    && ok "the photo's QR picture has the photo's size" || fail "the photo's QR picture does not have its size (72 x 72)"
  grep -q -- "2: id 5, DefineBitsJPEG2 (kind 2), 80 x 80" "$artefacts/edited-at-exit-list.txt" \
    && ok "the disc's QR picture has the disc's size" || fail "the disc's QR picture does not have its size (80 x 80)"
else
  fail "the movie saved from the leave question $at_exit is missing"
fi

if ! command -v ZXingReader >/dev/null 2>&1; then
  echo "e2e: skipped: reading the player's QR pictures back (ZXingReader is not installed, Debian package zxing-cpp-tools)"
else
  for pair in "qr-first:FIRST" "qr-second:SECOND"; do
    region=${pair%%:*} text=${pair#*:}
    if ZXingReader "$artefacts/$region.png" > "$artefacts/$region-decoded.txt" 2>&1 \
        && grep -q "^Text: *\"$text\"" "$artefacts/$region-decoded.txt"; then
      ok "the player shows the QR picture made for its bitmap: $text"
    else
      fail "the player does not show $text in $region (see $artefacts/$region-decoded.txt)"
    fi
  done
fi

if ! command -v ZXingReader >/dev/null 2>&1; then
  :  # said above
elif [ ! -s "$artefacts/qr-region.png" ]; then
  echo "e2e: skipped: decoding the QR region (the session left no qr-region.png)"
else
  if ZXingReader "$artefacts/qr-region.png" > "$artefacts/qr-decoded.txt" 2>&1 && grep -q "Quorvant e2e" "$artefacts/qr-decoded.txt"; then
    ok "the QR picture in the player decodes to its text"
  else
    fail "the QR picture in the player does not decode (see $artefacts/qr-decoded.txt)"
  fi
fi

echo "artefacts: $artefacts"
exit $failed
