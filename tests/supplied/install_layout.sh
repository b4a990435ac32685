#!/usr/bin/env bash
# cmake --install into a scratch prefix puts the program, the player, the supplied files,
# the menu entry and the icon where a Linux desktop expects them, and the installed
# program finds its player page from bin/../share/quorvant.
# Usage: install_layout.sh BUILD_FOLDER SCRATCH_FOLDER
set -euo pipefail
build=$1 prefix=$2/prefix
rm -rf "$2"
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for f in bin/quorvant bin/quorvant-start share/quorvant/__dummy.swf share/quorvant/Quorvant.chm \
         share/quorvant/samples/sample.swf share/quorvant/player/index.html share/quorvant/player/player.js \
         share/quorvant/player/ruffle/ruffle.js share/applications/quorvant.desktop \
         share/icons/hicolor/scalable/apps/quorvant.svg; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; status=1; }
done
ls "$prefix"/share/quorvant/player/ruffle/*.wasm >/dev/null 2>&1 || { echo "missing: Ruffle's WebAssembly"; status=1; }
[ -x "$prefix/bin/quorvant" ] && [ -x "$prefix/bin/quorvant-start" ] || { echo "the programs are not executable"; status=1; }
entry="$prefix/share/applications/quorvant.desktop"
grep -qx "Exec=$prefix/bin/quorvant-start %f" "$entry" || { echo "wrong Exec line: $(grep ^Exec "$entry")"; status=1; }
grep -qx "Icon=quorvant" "$entry" || { echo "wrong Icon line"; status=1; }
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || status=1
else
  echo "skipped: validating the menu entry (desktop-file-validate is not installed, Debian package desktop-file-utils)"
fi

# The launcher prepares the user's start folder and starts the program from there: a
# stand-in program beside it records where it was started and with what.
fake="$2/fake"
mkdir -p "$fake/bin" "$fake/home"
cp "$prefix/bin/quorvant-start" "$fake/bin/"
ln -s "$prefix/share" "$fake/share"
cat > "$fake/bin/quorvant" <<'PROGRAM'
#!/bin/sh
echo "$(pwd) $*" > "$HOME/started"
PROGRAM
chmod +x "$fake/bin/quorvant"
(cd "$2" && HOME="$fake/home" XDG_DATA_HOME= "$fake/bin/quorvant-start" movie.swf)
start="$fake/home/.local/share/quorvant"
[ "$(cat "$fake/home/started")" = "$start $2/movie.swf" ] || { echo "launcher started: $(cat "$fake/home/started")"; status=1; }
for f in __dummy.swf Quorvant.chm; do
  cmp -s "$start/$f" "$prefix/share/quorvant/$f" || { echo "the start folder lacks $f"; status=1; }
done
exit $status
