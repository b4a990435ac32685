#!/bin/bash
# quorvant-cli texts, list --json's staticTexts, export --texts-po's text:ID entries, apply
# --static-text and its refusals, diff of static texts, on movies of the shared corpus.
#   static_texts.sh PATH_OF_QUORVANT_CLI SCRATCH_FOLDER
set -u
CLI=$1
SCRATCH=$2
rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
CORPUS=${QUORVANT_CORPUS_DIR:-}/movies
GRID=$CORPUS/7985cd1933be48bdf29fefa138817ffa4ae9fba2.swf    # DefineText 2..25 in DefineFont3 "InputMono Bold"
SPRITES=$CORPUS/43872ab9ad54e9fd8415082f3897495927f943d5.swf # texts placed in sprites, empty texts
if [ ! -f "$GRID" ] || [ ! -f "$SPRITES" ]; then
    echo "skipped: the shared corpus of movies is not here"
    exit 0
fi

. "$(dirname "$0")/checks.sh"

# ---- texts ----
run texts 0 texts "$GRID"
has texts.out 'static text 2 (frame 1): "ABCDEFGHIJKLMNOPQRSTUVWXYZ"'
has texts.out 'font 1 (InputMono Bold), height 20 twips, colour #000000'
has texts.out 'every glyph maps to a character'
run texts-json 0 texts --json "$GRID"
check texts-json 'd["texts"][0]["kind"] == "static" and d["texts"][0]["id"] == 2'
check texts-json 'd["texts"][0]["placements"] == [{"frame": 1, "sprite": None}]'
check texts-json 'd["texts"][0]["maps"] and d["texts"][0]["font"]["name"] == "InputMono Bold"'
run texts-sprites 0 texts --json "$SPRITES"
check texts-sprites 'any(t["kind"] == "static" and t["placements"] and t["placements"][0]["sprite"] is not None for t in d["texts"])'
run texts-help 0 texts --help
has texts-help.out '--json'
run texts-missing 1 texts "$SCRATCH/none.swf"

# ---- list --json ----
run list 0 list --json "$GRID"
check list 'len(d["staticTexts"]) >= 24 and d["staticTexts"][0]["text"] == "ABCDEFGHIJKLMNOPQRSTUVWXYZ"'

# ---- export ----
run export 0 export "$GRID" -o "$SCRATCH/grid" --texts-po "$SCRATCH/grid.po"
has grid.po 'msgctxt "text:2"'
has grid.po '#. static text, font 1 (InputMono Bold), 1 px, bounds'
/usr/bin/python3 - "$SCRATCH/grid/manifest.json" <<'PY' || fail "manifest: staticTexts"
import json, sys
m = json.load(open(sys.argv[1]))
t = m["staticTexts"][0]
sys.exit(0 if t["id"] == 2 and bytes.fromhex(t["textHex"]).decode() == t["text"] else 1)
PY

# ---- apply --static-text ----
run apply 0 apply "$GRID" -o "$SCRATCH/a.swf" --static-text '2=Hello\nWorld' --static-text '3=日本語'
has apply.out 'static text 2: "Hello'
has apply.out '2 items replaced'
has apply.err 'added to font 1 (InputMono Bold)'
run apply-texts 0 texts --json "$SCRATCH/a.swf"
check apply-texts '[t["text"] for t in d["texts"][:3]] == ["Hello\nWorld", "日本語", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]'
check apply-texts 'd["texts"][0]["lines"][1]["y"] > d["texts"][0]["lines"][0]["y"]'
run diff 1 diff "$GRID" "$SCRATCH/a.swf"
has diff.out 'staticText 3: changed: text "ABCDEFGHIJKLMNOPQRSTUVWXYZ" -> "日本語"'
run diff-json 1 diff --json "$GRID" "$SCRATCH/a.swf"
run no-glyphs 1 apply "$GRID" -o "$SCRATCH/b.swf" --static-text '2=日本' --no-add-glyphs
has no-glyphs.err 'static text 2: font 1 (InputMono Bold) has no glyph for'
[ -e "$SCRATCH/b.swf" ] && fail "no-glyphs: a movie was written"
run no-text 1 apply "$GRID" -o "$SCRATCH/b.swf" --static-text '999=x'
has no-text.err 'the movie has no static text with id 999'
run empty-text 1 apply "$SPRITES" -o "$SCRATCH/b.swf" --static-text '12=x'
has empty-text.err 'static text 12 has no glyphs'
run bad-option 2 apply "$GRID" -o "$SCRATCH/b.swf" --static-text 'x=y'
has bad-option.err '--static-text expects ID=TEXT'
[ -e "$SCRATCH/b.swf" ] && fail "refusals: a movie was written"

# ---- the corpus ----
/usr/bin/python3 "$(dirname "$0")/static_texts.py" "$CLI" "$SCRATCH" "$CORPUS" || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "static texts: all checks passed"
