#!/usr/bin/env bash
# What quorvant-cli leaves when a file size limit stops a write (ulimit -f, as a full disk
# would) or a signal stops the program: no temporary movie, no half export, no working
# folder that nothing removes.
set -uo pipefail

cli=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tmp"
cd "$work" || exit 1
# The program's working folders go to a temporary folder of this test alone.
export TMPDIR=$work/tmp
unset XDG_RUNTIME_DIR
shopt -s nullglob dotglob

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "$2: exit status $status, expected $1 (stderr: $(cat err.txt))"
}

# Nothing in the temporary folder and no temporary movie beside the outputs.
expect_no_leftovers() {
    local left=(tmp/* .*.tmp)
    [ ${#left[@]} -eq 0 ] || fail "$1: left behind: ${left[*]}"
}

# ---- fixtures ----
# A movie with one ADPCM sound (id 2), 22050 Hz mono, 0 samples, 4 data bytes.
{
    printf 'FWS\x06\x00\x00\x00\x00\x00\x00\x0c\x01\x00'
    printf '\x8b\x03\x02\x00\x1a\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x40\x00\x00\x00'
} >movie.swf
python3 - <<'EOF'
import math, struct, wave
# MPEG-1 Layer III frames, 128 kbit/s, 44100 Hz, padded: 418 bytes each. 500 of them make a
# movie of about 209 KB; 140000 one of about 58.5 MB.
frame = b"\xff\xfb\x92\x64" + bytes(414)
open("mid.mp3", "wb").write(frame * 500)
open("big.mp3", "wb").write(frame * 140000)
# WAV files that are converted: a short one, and one of 300 s that takes a while.
def tone(name, seconds):
    with wave.open(name, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(48000)
        one = b"".join(struct.pack("<hh", v, v) for v in (int(8000 * math.sin(2 * math.pi * i / 109)) for i in range(4800)))
        w.writeframes(one * int(seconds * 10))
tone("short.wav", 0.2)
tone("long.wav", 300)
EOF

# ---- a write stopped by the file size limit ----
# apply: the movie of 209 KB does not fit in 64 KiB. The write fails with a message (no
# signal ends the program), the temporary movie goes, and so does the conversion folder.
for sound in mid.mp3 short.wav; do
    ( ulimit -f 64; exec "$cli" apply movie.swf -o out.swf --sound "2=$sound" ) >out.txt 2>err.txt
    status=$?
    if [ "$sound" = short.wav ]; then
        # The short sound's movie fits: written.
        expect_status 0 "apply of $sound under a 64 KiB limit"
        rm -f out.swf
    else
        expect_status 1 "apply of $sound under a 64 KiB limit"
        grep -q 'cannot write out.swf: File too large' err.txt || fail "size limit: no message: $(cat err.txt)"
        [ -e out.swf ] && fail "size limit: out.swf was written"
    fi
    expect_no_leftovers "apply of $sound under a size limit"
done

# export: the sound file of 209 KB does not fit in 100 KiB. Nothing of the export is left,
# into a new folder or into an empty one that is there, and the retry needs no --force.
"$cli" apply movie.swf -o sound.swf --sound 2=mid.mp3 >/dev/null 2>&1 || fail "the movie with the MP3 sound"
mkdir there
for target in exp there; do
    ( ulimit -f 100; exec "$cli" export sound.swf -o "$target" ) >out.txt 2>err.txt
    status=$?
    expect_status 1 "export into $target under a 100 KiB limit"
    grep -q 'File too large' err.txt || fail "export into $target under a size limit: $(cat err.txt)"
    if [ "$target" = exp ]; then
        [ -e exp ] && fail "the failed export left the folder exp: $(ls -AR exp)"
    else
        [ -z "$(ls -A there)" ] || fail "the failed export left files in there: $(ls -AR there)"
    fi
    staging=(.quorvant-export-* there/.quorvant-export-*)
    [ ${#staging[@]} -eq 0 ] || fail "the failed export left ${staging[*]}"
    "$cli" export sound.swf -o "$target" >out.txt 2>err.txt
    status=$?
    expect_status 0 "export into $target again, without --force"
    cmp -s "$target/sounds/2.mp3" mid.mp3 || fail "export into $target: sounds/2.mp3 is not the MP3 file"
    [ -s "$target/manifest.json" ] || fail "export into $target: no manifest"
done
# A folder that is there and is an export is still not written over without --force.
"$cli" export sound.swf -o exp >out.txt 2>err.txt
status=$?
expect_status 1 "export over an export without --force"
grep -q 'is there already' err.txt || fail "export over an export: $(cat err.txt)"
# With --force, a file of the export is replaced and a file of the user's in it stays.
echo notes >exp/sounds/notes.txt
echo edited >exp/sounds/2.mp3
"$cli" export sound.swf -o exp --force >out.txt 2>err.txt
status=$?
expect_status 0 "export --force over an export"
cmp -s exp/sounds/2.mp3 mid.mp3 || fail "export --force: sounds/2.mp3 was not written again"
[ "$(cat exp/sounds/notes.txt 2>/dev/null)" = notes ] || fail "export --force: the user's file in sounds/ went"

# ---- SIGTERM while the movie is written ----
# The temporary movie exists from its making until it is renamed to out.swf; a SIGTERM then
# removes it, and the program ends by that signal.
caught=0
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    "$cli" apply movie.swf -o big.swf --sound 2=big.mp3 >out.txt 2>err.txt &
    pid=$!
    seen=""
    while kill -0 "$pid" 2>/dev/null; do
        temporary=(.big.swf.*.tmp)
        if [ ${#temporary[@]} -gt 0 ]; then
            seen=${temporary[0]}
            kill -TERM "$pid"
            break
        fi
    done
    wait "$pid"
    status=$?
    if [ -n "$seen" ] && [ "$status" -eq 143 ]; then
        caught=$((caught + 1))
        [ -e "$seen" ] && fail "SIGTERM while writing: $seen is left"
        [ -e big.swf ] && fail "SIGTERM while writing: big.swf was written"
        left=(.*.tmp)
        [ ${#left[@]} -eq 0 ] || fail "SIGTERM while writing: left behind: ${left[*]}"
        [ "$caught" -ge 2 ] && break
    fi
    rm -f big.swf
done
[ "$caught" -gt 0 ] || echo "note: the temporary movie was never seen in time to send SIGTERM"

# ---- a conversion stopped by SIGTERM ----
# The conversion folder is the program's private one: a killed run's folder (those of the
# runs stopped above too) is removed by the next run, as is one whose lock nobody holds.
mkdir -p tmp/quorvant-1-abcdef
: >tmp/quorvant-1-abcdef/.lock
timeout -s TERM 0.5 "$cli" apply movie.swf -o conv.swf --sound 2=long.wav >out.txt 2>err.txt
status=$?
expect_status 124 "apply of a 300 s WAV stopped after 0.5 s"
[ -e conv.swf ] && fail "the stopped conversion wrote conv.swf"
"$cli" apply movie.swf -o conv.swf --sound 2=short.wav >out.txt 2>err.txt
status=$?
expect_status 0 "apply after the stopped one"
expect_no_leftovers "apply after a stopped conversion"

# An export killed in its staging folder leaves it; the next export beside it removes it.
mkdir -p .quorvant-export-1-abcdef/sounds
: >.quorvant-export-1-abcdef/.lock
"$cli" export sound.swf -o exp3 >out.txt 2>err.txt
status=$?
expect_status 0 "export beside a killed export's staging folder"
[ -e .quorvant-export-1-abcdef ] && fail "the killed export's staging folder is still there"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "leftovers: all checks passed"
