#!/bin/bash
# quorvant-cli list and preview on the generated fixture movies and on the shared corpus:
# exit statuses, the listed fields, the JSON object, the messages on stderr, the pictures.
#   list.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
GENERATOR=$(dirname "$CLI")/make_fixture_movies
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
FX=$SCRATCH/fixtures
"$GENERATOR" "$FX" || { echo "FAIL: cannot make the fixtures with $GENERATOR"; exit 1; }

. "$(dirname "$0")/checks.sh"

# The JSON is checked field by field with python3; with only jq at hand it is just parsed.
# The system's interpreter is taken first: a version manager's shim costs a shell a call.
PYTHON=$(command -v /usr/bin/python3 || command -v python3 || true)
JSON_TOOL=""
if [ -n "$PYTHON" ]; then
    JSON_TOOL=python3
elif command -v jq >/dev/null; then
    JSON_TOOL=jq
    echo "skipped: the JSON's fields (no python3; jq only parses it)"
else
    echo "skipped: the JSON checks (neither python3 nor jq is installed)"
fi
json_value() {  # json_value FILE PYEXPR: PYEXPR on the object d
    "$PYTHON" -c "import json,sys; d=json.load(open(sys.argv[1])); v=($2); print(v)" "$1"
}
json_check() {  # json_check NAME PYEXPR EXPECTED
    case "$JSON_TOOL" in
    python3)
        local got
        got=$(json_value "$SCRATCH/$1.out" "$2") || { fail "$1: not JSON"; return; }
        [ "$got" = "$3" ] || fail "$1: $2 is '$got', expected '$3'"
        ;;
    jq) jq . "$SCRATCH/$1.out" >/dev/null || fail "$1: not JSON" ;;
    esac
}

# ---- the sample movie: one item of each kind ----
run sample 0 list "$FX/sample.swf"
has sample.out "FWS version 8"
has sample.out "0: id 1, DefineBitsJPEG2 (kind 2), 160 x 100, shapeId 2, depth 1, preview"
has sample.out "1: id 3, DefineBitsLossless (kind 5), 64 x 40, shapeId 4, depth 2, preview"
# 132300 samples at 44100 Hz: 3 seconds.
has sample.out "0: id 5, MP3, 44100 Hz, 132300 samples, mono, time 00:03"
has sample.out "0: button 6, url \"https://example.com/\", target \"_blank\""
has sample.out "0: id 7, bounds (0, 0)-(6000, 600), fontHeight 0, initialText \"Hello from Quorvant\""
[ -s "$SCRATCH/sample.err" ] && fail "sample: messages on stderr"

run sample-json 0 list "$FX/sample.swf" --json
json_check sample-json 'list(d.keys())' \
    "['signature', 'compression', 'version', 'images', 'sounds', 'urls', 'editTexts', 'staticTexts', 'messages', 'messageDetails']"
json_check sample-json "d['signature'], d['compression'], d['version']" \
    "('FWS', 'none', 8)"
json_check sample-json "[(i['id'], i['kind'], i['width'], i['height'], i['shapeId'], i['depth'], i['preview']) for i in d['images']]" \
    '[(1, 2, 160, 100, 2, 1, True), (3, 5, 64, 40, 4, 2, True)]'
json_check sample-json "d['sounds'][0]['formatName'], d['sounds'][0]['rate'], d['sounds'][0]['sampleCount'], d['sounds'][0]['stereo'], d['sounds'][0]['time']" \
    "('MP3', 44100, 132300, 0, '00:03')"
json_check sample-json "d['urls'][0]['url'], d['urls'][0]['urlHex'], d['urls'][0]['targetHex']" \
    "('https://example.com/', '68747470733a2f2f6578616d706c652e636f6d2f', '5f626c616e6b')"
json_check sample-json "d['editTexts'][0]['left'], d['editTexts'][0]['right'], d['editTexts'][0]['bottom'], d['editTexts'][0]['initialText']" \
    "(0, 6000, 600, 'Hello from Quorvant')"
json_check sample-json "d['messages']" \
    '[]'

# ---- sounds: the info line's time, seconds truncated ----
run sounds 0 list "$FX/sounds.swf"
has sounds.out "0: id 1, MP3, 22050 Hz, 220500 samples, mono, time 00:10"
has sounds.out "1: id 2, WAV(little endian), 44100 Hz, 3307500 samples, stereo, time 01:15"
has sounds.out "2: id 3, WAV, 5512 Hz, 999877 samples, mono, time 03:01"
has sounds.out "3: id 4, Nellymoser, 5512 Hz, 11025 samples, mono, time 00:02"

# ---- buttons, edit texts, bitmaps ----
run buttons 0 list "$FX/buttons.swf"
has buttons.out "urls: 2"
has buttons.out "0: button 10, url \"http://example.com/a\", target \"_blank\""
has buttons.out "1: button 10, url \"http://example.com/b\", target \"\""
run edittexts 0 list "$FX/edittexts.swf"
has edittexts.out "0: id 1, bounds (-40, -40)-(4000, 600), fontHeight 0, initialText \"\""
has edittexts.out "1: id 2, bounds (0, 100)-(2000, 500), fontHeight 240, initialText \"abc\""
has edittexts.out "2: id 3, bounds (0, 0)-(2000, 400), fontHeight 300, initialText \"xyz\""
run lossless 0 list "$FX/lossless.swf"
has lossless.out "2: id 3, DefineBitsLossless (kind 4), 2 x 2"
has lossless.out "4: id 5, DefineBitsLossless2 (kind 5), 8 x 4"
run definebits 0 list "$FX/definebits.swf"
has definebits.out "0: id 1, DefineBits (kind 1), 24 x 16, shapeId 2, depth 1, preview"

# ---- strings through the movie's code page; raw bytes in the hex fields ----
run cp932 0 list "$FX/cp932.swf" --json
json_check cp932 "d['editTexts'][0]['initialText'], d['editTexts'][0]['initialTextHex']" \
    "('テスト', '836583588367')"
json_check cp932 "d['urls'][0]['url'], d['urls'][0]['target']" \
    "('http://example.jp/テスト', '_self')"
run utf8 0 list "$FX/utf8.swf" --json
json_check utf8 "d['editTexts'][0]['initialText'], d['editTexts'][0]['initialTextHex']" \
    "('テスト \\\\xFF', 'e38386e382b9e3838820ff')"

# ---- messages: stderr in English, naming the movie, in the order shown; the editor's texts
# in the JSON, each with its code and English beside it ----
run warnings 0 list "$FX/warnings.swf"
cat >"$SCRATCH/warnings.expected" <<EOF
quorvant-cli list: $FX/warnings.swf: warning: the movie holds buttons of the old kind (DefineButton), whose URLs are not listed
quorvant-cli list: $FX/warnings.swf: warning: the movie holds streaming sound, which cannot be replaced
quorvant-cli list: $FX/warnings.swf: note: the movie holds static texts (DefineText), which the editor cannot replace; quorvant-cli texts lists them and apply --static-text replaces them
quorvant-cli list: $FX/warnings.swf: note: the movie holds DefineShape2 shapes; the editor does not fit their bitmap fills to a picture of another size (apply's --fit does)
quorvant-cli list: $FX/warnings.swf: warning: the movie holds buttons of the old kind (DefineButton), whose URLs are not listed
EOF
cmp -s "$SCRATCH/warnings.err" "$SCRATCH/warnings.expected" || fail "warnings: stderr is not the five messages in order: $(cat "$SCRATCH/warnings.err")"
run warnings-json 0 list "$FX/warnings.swf" --json
json_check warnings-json "len(d['messages']), d['messages'][0], d['messages'][4]" \
    "(5, '古い形式のボタンには対応していません。', '古い形式のボタンには対応していません。')"
json_check warnings-json "d['messages'][2]" \
    "埋め込みフォントで作成されたテキストは置き換えられません。
デバイスフォントを使用して下さい。"
json_check warnings-json "[m['code'] for m in d['messageDetails']]" \
    "['analysis.old-button', 'analysis.streaming-sound', 'analysis.embedded-font-text', 'analysis.define-shape2', 'analysis.old-button']"
json_check warnings-json "[m['text'] for m in d['messageDetails']] == d['messages'], d['messageDetails'][1]['english']" \
    "(True, 'warning: the movie holds streaming sound, which cannot be replaced')"

# ---- what is not listed, and what cannot be read ----
# The signature of a zlib-compressed movie over data that is no zlib stream.
run compressed 1 list "$FX/compressed.swf" --json
json_check compressed "d['signature'], d['compression'], len(d['sounds']), d['messages']" \
    "('CWS', 'zlib', 0, [])"
has compressed.err "compressed.swf: the zlib data is corrupt"
run truncated 0 list "$FX/truncated.swf"
has truncated.out "images: 1"
has truncated.out "sounds: 1"

printf 'not a movie at all\n' >"$SCRATCH/text.swf"
run notmovie 1 list "$SCRATCH/text.swf"
[ "$(cat "$SCRATCH/notmovie.err")" = "quorvant-cli list: $SCRATCH/text.swf is not a SWF movie" ] ||
    fail "notmovie: stderr is $(cat "$SCRATCH/notmovie.err")"
run notmovie-json 1 list "$SCRATCH/text.swf" --json
json_check notmovie-json "d['messages'], 'error' in d" \
    "(['SWF形式ではありません。'], True)"

run missing 1 list "$SCRATCH/missing.swf"
[ "$(cat "$SCRATCH/missing.err")" = "quorvant-cli list: cannot read $SCRATCH/missing.swf: No such file or directory" ] ||
    fail "missing: stderr is $(cat "$SCRATCH/missing.err")"
# The JSON keeps the editor's three messages as they were.
run missing-json 1 list "$SCRATCH/missing.swf" --json
json_check missing-json "[m.split(' ')[0] for m in d['messages']][0], d['messages'][1:]" \
    "('GENE01000007', ['$SCRATCH/missing.swf', 'ファイルの読み込みに失敗しました。'])"
json_check missing-json "[(m['code'], m['english']) for m in d['messageDetails']]" \
    "[('GENE01000007', 'cannot open $SCRATCH/missing.swf'), ('file.path', 'cannot open $SCRATCH/missing.swf'), ('file.read-failed', 'the file could not be read')]"

: >"$SCRATCH/empty.swf"
run empty 1 list "$SCRATCH/empty.swf"
run folder 1 list "$SCRATCH"
# An uncompressed movie shorter than its header's length is refused, as a compressed one is.
head -c 30 "$FX/sample.swf" >"$SCRATCH/cut.swf"
run cut 1 list "$SCRATCH/cut.swf"
has cut.err "cut.swf: the file is cut short: the header says $(wc -c <"$FX/sample.swf") bytes, the file has 30"
head -c 15 "$FX/sample.swf" >"$SCRATCH/header.swf"
run header 1 list "$SCRATCH/header.swf"

# 983040 bytes is the editor's limit, not the command line's: 64 MiB is, and one byte more is
# refused with the size message.
{ cat "$FX/sounds.swf"; head -c $((983041 - $(wc -c <"$FX/sounds.swf"))) /dev/zero; } >"$SCRATCH/limit.swf"
run limit 0 list "$SCRATCH/limit.swf"
lacks limit.err "GENE0100000A"
has limit.out "983041 bytes, compression none"
{ cat "$FX/sounds.swf"; head -c $((67108864 - $(wc -c <"$FX/sounds.swf"))) /dev/zero; } >"$SCRATCH/limit.swf"
run limit64 0 list "$SCRATCH/limit.swf"
has limit64.out "sounds: 4"
{ cat "$SCRATCH/limit.swf"; printf 'x'; } >"$SCRATCH/large.swf"
rm -f "$SCRATCH/limit.swf"
run large 1 list "$SCRATCH/large.swf"
rm -f "$SCRATCH/large.swf"
lacks large.err "ファイルサイズが大きすぎます。"
has large.err "large.swf is larger than 67108864 bytes (64 MiB)"

# ---- the program's version: the project's, as CMake has it ----
run version 0 --version
[ "$(cat "$SCRATCH/version.out")" = "quorvant-cli ${QUORVANT_PROJECT_VERSION:?}" ] ||
    fail "version: '$(cat "$SCRATCH/version.out")'"

# ---- usage errors ----
run noargs 2 list
run badflag 2 list "$FX/sample.swf" --no-such-flag
run preview-noout 2 preview "$FX/sample.swf" 0
run preview-ext 2 preview "$FX/sample.swf" 0 -o "$SCRATCH/x.gif"
run preview-index 2 preview "$FX/sample.swf" abc -o "$SCRATCH/x.png"
run preview-negative 2 preview "$FX/sample.swf" -1 -o "$SCRATCH/x.png"

# ---- previews ----
run preview-png 0 preview "$FX/sample.swf" 0 -o "$SCRATCH/sample0.png"
[ "$(head -c 8 "$SCRATCH/sample0.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
    fail "preview-png: not a PNG file"
# IHDR: width 160 (0xA0), height 100 (0x64), 8-bit RGB.
[ "$(head -c 26 "$SCRATCH/sample0.png" | tail -c 10 | od -An -tx1 | tr -d ' \n')" = "000000a0000000640802" ] ||
    fail "preview-png: IHDR is not 160 x 100 8-bit RGB"
run preview-bmp 0 preview "$FX/lossless.swf" 0 -o "$SCRATCH/lossless0.bmp"
# BM, then the DIB: 8 bits, 3 x 2 rows of 4 bytes after 14 + 40 + 256 * 4 bytes.
[ "$(head -c 2 "$SCRATCH/lossless0.bmp")" = "BM" ] || fail "preview-bmp: not a BMP file"
[ "$(wc -c <"$SCRATCH/lossless0.bmp")" -eq $((14 + 40 + 1024 + 8)) ] || fail "preview-bmp: wrong size"
# The bottom row (indices 1 0 1 0) comes first, then the top row (0 1 0 0).
[ "$(tail -c 8 "$SCRATCH/lossless0.bmp" | od -An -tx1 | tr -d ' \n')" = "0100010000010000" ] ||
    fail "preview-bmp: rows are not bottom-up"
# A DefineBitsLossless 32-bit bitmap with reserved bytes 0 keeps its colours: the top-left
# pixel of the 8 x 4 picture is red 0, green 0, blue 40: B G R 28 00 00 at the start of
# the top row, the last 24 bytes of the file; the bottom-left pixel has green 255.
run preview-lossless 0 preview "$FX/lossless.swf" 3 -o "$SCRATCH/lossless3.bmp"
[ "$(tail -c 24 "$SCRATCH/lossless3.bmp" | head -c 3 | od -An -tx1 | tr -d ' \n')" = "280000" ] ||
    fail "preview-lossless: the opaque bitmap is not shown as stored"
[ "$(tail -c 96 "$SCRATCH/lossless3.bmp" | head -c 3 | od -An -tx1 | tr -d ' \n')" = "28ff00" ] ||
    fail "preview-lossless: the opaque bitmap is not shown as stored"
run preview-range 1 preview "$FX/sample.swf" 2 -o "$SCRATCH/x.png"
has preview-range.err "there is no bitmap at index 2"
run preview-notmovie 1 preview "$SCRATCH/text.swf" 0 -o "$SCRATCH/x.png"
run preview-nowrite 1 preview "$FX/sample.swf" 0 -o "$SCRATCH/no/such/folder/x.png"

# ---- the shared corpus: every movie lists, every preview is written ----
CORPUS=${QUORVANT_CORPUS_DIR:-}/movies
if [ -n "${QUORVANT_CORPUS_DIR:-}" ] && [ -d "$CORPUS" ]; then
    count=0
    pictures=0
    for movie in "$CORPUS"/*.swf; do
        name=corpus-$(basename "$movie" .swf)
        run "$name" 0 list "$movie" --json
        count=$((count + 1))
        [ "$JSON_TOOL" = python3 ] || continue
        for index in $(json_value "$SCRATCH/$name.out" \
            "' '.join(str(i['index']) for i in d['images'] if i['preview'])"); do
            run "$name-$index" 0 preview "$movie" "$index" -o "$SCRATCH/$name-$index.png"
            [ -s "$SCRATCH/$name-$index.png" ] && pictures=$((pictures + 1))
        done
        rm -f "$SCRATCH/$name"*
    done
    echo "corpus: $count movies listed, $pictures previews written"
else
    echo "corpus: not here, skipped"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
