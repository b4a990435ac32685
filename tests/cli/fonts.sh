#!/bin/bash
# quorvant-cli fonts, list --json's font of each edit text, and apply's coverage of texts
# written into fields drawn with embedded fonts (--no-add-glyphs, --font-source,
# --text-width), on movies of the shared corpus.
#   fonts.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
. "$(dirname "$0")/checks.sh"

# ---- fonts --json of names, texts and characters that JSON escapes: a DefineFont2 with
# wide codes (a line break, a quote, a backslash, é, あ and U+D800, which UTF-8 cannot hold)
# named Q"uo\te and a control character, and a field drawn with it ----
/usr/bin/python3 - "$SCRATCH/escapes.swf" <<'PY'
import struct, sys
def record(code, body):
    return struct.pack("<HI", (code << 6) | 63, len(body)) + body
codes = [0x0A, 0x22, 0x5C, 0xE9, 0x3042, 0xD800]
name = b'Q"uo\\te\x01'
glyph = bytes([0x10, 0x00])  # NumFillBits 1, NumLineBits 0; end of shape
body = struct.pack("<HBBB", 1, 0x04, 0, len(name)) + name + struct.pack("<H", len(codes))
offsets = [2 * (len(codes) + 1) + 2 * i for i in range(len(codes) + 1)]
body += b"".join(struct.pack("<H", o) for o in offsets) + glyph * len(codes)
body += b"".join(struct.pack("<H", c) for c in codes)
# DefineEditText 2: bounds (0, 0)-(0, 0) in 1-bit fields, HasText and HasFont, UseOutlines.
field = struct.pack("<H", 2) + bytes([0x08, 0x00]) + bytes([0x81, 0x01]) + struct.pack("<HH", 1, 240) + b"\0"
field += b'say "hi"\\\t\0'
bits = format(15, "05b") + "".join(format(v, "015b") for v in (0, 11000, 0, 8000))
bits += "0" * (-len(bits) % 8)
stage = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
movie = bytearray(b"FWS\x08\0\0\0\0" + stage + struct.pack("<HH", 0x0C00, 1))
movie += record(48, body) + record(37, field) + b"\0\0"
movie[4:8] = struct.pack("<I", len(movie))
open(sys.argv[1], "wb").write(movie)
PY
"$CLI" fonts --json "$SCRATCH/escapes.swf" >"$SCRATCH/escapes.out" 2>"$SCRATCH/escapes.err" || fail "escapes: fonts --json failed"
/usr/bin/python3 - "$SCRATCH/escapes.out" <<'PY' || fail "escapes: the JSON does not hold the font as written"
import json, sys
f = json.load(open(sys.argv[1]))["fonts"][0]
assert f["name"] == 'Q"uo\\te\x01' and f["nameHex"] == 'Q"uo\\te\x01'.encode().hex(), f["name"]
assert f["glyphs"] == 6 and f["wideCodes"] and not f["layout"], f
assert f["ranges"] == [[10, 10], [34, 34], [92, 92], [0xE9, 0xE9], [0x3042, 0x3042], [0xD800, 0xD800]], f["ranges"]
assert f["characters"].startswith('\n"\\\u00e9\u3042'), f["characters"]
e = f["editTexts"][0]
assert e == {"id": 2, "text": 'say "hi"\\\t', "embedded": True, "missing": " ahisy"}, e
PY

CORPUS=${QUORVANT_CORPUS_DIR:-}/movies
LATIN=$CORPUS/0695abcc4f764d70dcce24d4c2a8e2ea3199f20a.swf   # DefineFont2 "Bitstream Vera Sans", field 2
HTML=$CORPUS/54e764e87e00069b99d7294dc994b6f382eb4db8.swf    # DefineFont3 "Times New Roman", HTML field 5
SINGLE=$CORPUS/0c8c92fc5b2d795a26435768d0179be8e250a95b.swf  # DefineFont3 "Noto Sans", single-line field 2, (0, 2000)
if [ ! -f "$LATIN" ] || [ ! -f "$HTML" ] || [ ! -f "$SINGLE" ]; then
    [ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
    echo "skipped: the shared corpus of movies is not here"
    exit 0
fi
DEJAVU=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# ---- fonts ----
run fonts 0 fonts "$LATIN"
has fonts.out 'font 3 (DefineFont2): "Bitstream Vera Sans", embedded outlines, 97 glyphs, EM 1024'
has fonts.out 'covers: U+0009 U+000A U+0020-~'
has fonts.out 'edit text 2: " - xtrace enabled -\x0A"'
run fonts_json 0 fonts --json "$LATIN"
check fonts_json 'd["fonts"][0]["id"] == 3 and d["fonts"][0]["glyphs"] == 97 and d["fonts"][0]["embedded"]'
check fonts_json 'd["fonts"][0]["ranges"][-1] == [0x20, 0x7E] and d["fonts"][0]["editTexts"][0]["id"] == 2'
run fonts_missing 1 fonts "$SCRATCH/none.swf"

# ---- Japanese into a Latin font: the glyphs are added, from a font that has them ----
run japanese 0 apply "$LATIN" --text 2="こんにちは世界 Zq" -o "$SCRATCH/japanese.swf"
has japanese.err "glyphs for こ ち に は ん 世 界 added to font 3 (Bitstream Vera Sans) from /"
has japanese.out "1 item replaced"
run japanese_list 0 list --json "$SCRATCH/japanese.swf"
check japanese_list 'd["editTexts"][0]["font"] == {"id": 3, "name": "Bitstream Vera Sans", "embedded": True, "missing": ""}'
run japanese_fonts 0 fonts --json "$SCRATCH/japanese.swf"
check japanese_fonts 'd["fonts"][0]["glyphs"] == 104 and all(c in d["fonts"][0]["characters"] for c in "こんにちは世界")'
check japanese_fonts 'd["fonts"][0]["wideCodes"]'
# The code table is sorted: the characters come in ascending order.
check japanese_fonts 'list(d["fonts"][0]["characters"]) == sorted(d["fonts"][0]["characters"])'

# ---- refusals: nothing is written ----
run refused 1 apply "$LATIN" --text 2="こんにちは Zq" --no-add-glyphs -o "$SCRATCH/refused.swf"
has refused.err "edit text 2: font 3 (Bitstream Vera Sans) has no glyph for こ ち に は ん"
has refused.err "nothing was written"
[ ! -e "$SCRATCH/refused.swf" ] || fail "refused: a movie was written"
if [ -f "$DEJAVU" ]; then
    run lacking 1 apply "$LATIN" --text 2="日本" --font-source "$DEJAVU" -o "$SCRATCH/lacking.swf"
    has lacking.err "font 3 (Bitstream Vera Sans): the font file $DEJAVU has no glyph for 日 本"
    [ ! -e "$SCRATCH/lacking.swf" ] || fail "lacking: a movie was written"
    run source 0 apply "$LATIN" --text 2="Zq é" --font-source "$DEJAVU" -o "$SCRATCH/source.swf"
    has source.err "glyphs for é added to font 3 (Bitstream Vera Sans) from $DEJAVU"
fi
run not_a_font 1 apply "$LATIN" --text 2="é" --font-source "$LATIN" -o "$SCRATCH/nf.swf"
has not_a_font.err "not a font file FreeType reads"
# Characters the font has need nothing.
run covered 0 apply "$LATIN" --text 2="Zq" --no-add-glyphs -o "$SCRATCH/covered.swf"

# ---- texts from a translated PO file are checked the same way ----
run export 0 export "$LATIN" -o "$SCRATCH/export" --texts-po "$SCRATCH/texts.po"
sed 's/^msgstr ""$/msgstr "日本語 Zq"/' "$SCRATCH/texts.po" >"$SCRATCH/ja.po"
run po_refused 1 apply "$LATIN" --po "$SCRATCH/ja.po" --no-add-glyphs -o "$SCRATCH/po_refused.swf"
has po_refused.err "edit text 2: font 3 (Bitstream Vera Sans) has no glyph for 日 本 語"
run po 0 apply "$LATIN" --po "$SCRATCH/ja.po" -o "$SCRATCH/po.swf"
has po.err "glyphs for 日 本 語 added to font 3 (Bitstream Vera Sans) from /"
run po_list 0 list --json "$SCRATCH/po.swf"
check po_list 'd["editTexts"][0]["initialText"] == "日本語 Zq" and d["editTexts"][0]["font"]["missing"] == ""'

# ---- an HTML field: its visible characters, for the font its markup names ----
run html_refused 1 apply "$HTML" --text 5='<p><font face="Times New Roman">Größe &amp; mehr</font></p>' --no-add-glyphs -o "$SCRATCH/h.swf"
has html_refused.err "edit text 5: font 4 (Times New Roman) has no glyph for & G r ß ö"
run html 0 apply "$HTML" --text 5='<p><font face="Times New Roman">Größe &amp; mehr</font></p>' -o "$SCRATCH/html.swf"
run html_list 0 list --json "$SCRATCH/html.swf"
check html_list 'd["editTexts"][0]["font"]["missing"] == ""'

# ---- --text-width ----
run width_bad 2 apply "$HTML" --text 5="x" --text-width wide -o "$SCRATCH/w.swf"
run keep 0 apply "$HTML" --text 5="This is some text, and a lot more of it than fits" --text-width keep -o "$SCRATCH/keep.swf"
run keep_list 0 list --json "$SCRATCH/keep.swf"
check keep_list 'd["editTexts"][0]["left"] == -40 and d["editTexts"][0]["right"] == 1823'
# A field that wraps keeps its width; a single-line one grows as it is aligned.
run wraps 0 apply "$HTML" --text 5="This is some text, and a lot more of it than fits" -o "$SCRATCH/wraps.swf"
run wraps_list 0 list --json "$SCRATCH/wraps.swf"
check wraps_list 'd["editTexts"][0]["left"] == -40 and d["editTexts"][0]["right"] == 1823'
run fits 0 apply "$SINGLE" --text 2="cab" -o "$SCRATCH/fits.swf"
run fits_list 0 list --json "$SCRATCH/fits.swf"
check fits_list 'd["editTexts"][0]["left"] == 0 and d["editTexts"][0]["right"] == 2000'
run grow 0 apply "$SINGLE" --text 2="abcabcabcabcabcabcabcabc" -o "$SCRATCH/grow.swf"
run grow_list 0 list --json "$SCRATCH/grow.swf"
# Left-aligned: the left edge stays, the right one moves out to the text's advances (a, b
# and c advance 16380 of the EM's 20480 units at height 600: 24 letters 11517 twips) and the
# player's gutters of 2 pixels either side (80 twips).
check grow_list 'd["editTexts"][0]["left"] == 0 and d["editTexts"][0]["right"] == 11517 + 80'
run cells 0 apply "$HTML" --text 5="Tests" --text-width cells -o "$SCRATCH/cells.swf"
run cells_list 0 list --json "$SCRATCH/cells.swf"
check cells_list 'd["editTexts"][0]["right"] == -40 + 5 * d["editTexts"][0]["fontHeight"]'

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "fonts: all passed"
