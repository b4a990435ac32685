#!/usr/bin/env bash
# The picture and sound conversions are a module that quorvant-cli opens only when a
# conversion runs: a start that converts nothing loads none of their libraries (nor
# libgettextpo, opened when a PO file is read or written, nor HarfBuzz and FriBidi, opened
# when a line of a static text is shaped); a GIF
# replacement finds the module beside the program (a baseline JPEG or plain PNG needs none) or in the lib folder beside its bin folder;
# without it the replacement is refused, naming the module, and nothing is written.
#   module.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -uo pipefail
cli=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
sample=${QUORVANT_SOURCE_DIR:?}/samples/sample.swf
module=$(dirname "$cli")/libquorvant-conversion.so

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A 1 x 1 GIF by hand: a two-entry global table, one image, LZW code size 2.
printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b' >dot.gif

LD_DEBUG=libs "$cli" --version >/dev/null 2>ld.txt || fail "--version: exit status $?"
grep -q 'libc.so' ld.txt || fail "LD_DEBUG shows no libraries at all: $(head -5 ld.txt)"
for lib in libgif libwebp libsndfile libsamplerate libsoxr libmp3lame libgettextpo libharfbuzz libfribidi; do
    grep -q "find library=$lib" ld.txt && fail "--version loads $lib"
done

# A baseline JPEG and an 8-bit RGB PNG (the movie's own, exported) are taken as they are,
# without the module.
"$cli" export "$sample" -o exported >/dev/null 2>err.txt || fail "export: $(cat err.txt)"
for picture in exported/images/1.jpg exported/images/3.png; do
    LD_DEBUG=libs "$cli" apply "$sample" -o taken.swf --image "1=$picture" >/dev/null 2>ld.txt || fail "$picture: $(tail -3 ld.txt)"
    grep -q 'libquorvant-conversion' ld.txt && fail "$picture: the conversion module is loaded for a picture taken as it is"
done

# Beside the program (the build tree).
"$cli" apply "$sample" -o beside.swf --image 1=dot.gif >out.txt 2>err.txt || fail "GIF beside the module: $(cat err.txt)"
[ -s beside.swf ] || fail "GIF beside the module: nothing written"

# An installation without the module, then with it in lib/.
mkdir -p prefix/bin prefix/lib
cp "$cli" prefix/bin/
prefix/bin/quorvant-cli apply "$sample" -o none.swf --image 1=dot.gif >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "no module: exit status $status, expected 1"
[ -e none.swf ] && fail "no module: a movie was written"
grep -q 'conversion module cannot be loaded' err.txt || fail "no module: the message does not name it: $(cat err.txt)"
cp "$module" prefix/lib/
prefix/bin/quorvant-cli apply "$sample" -o installed.swf --image 1=dot.gif >out.txt 2>err.txt ||
    fail "module in lib/: $(cat err.txt)"
cmp -s beside.swf installed.swf || fail "module in lib/: another movie than beside the program"

[ "$failures" -eq 0 ] && echo "module: all passed"
exit $((failures > 0))
